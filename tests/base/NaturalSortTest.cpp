/*
 * Checks that naturalSort orders a list in place by the value of its numbers, ignoring case: "item
 * 10" precedes "Item 100".
 */
#include "base/NaturalSort.h"

#include <gtest/gtest.h>

TEST(NaturalSort, NumbersByValueIgnoringCase)
{
    QStringList list{"Item 100", "item 10", "Item 9"};
    naturalSort(list);
    EXPECT_EQ(list, (QStringList{"Item 9", "item 10", "Item 100"}));

    QStringList files{"file10.txt", "File2.txt", "file1.txt", "alpha"};
    naturalSort(files);
    EXPECT_EQ(files, (QStringList{"alpha", "file1.txt", "File2.txt", "file10.txt"}));
}
