/*
 * Checks a store of named values that tells registered handlers about each change, passing the
 * name, the old value and the new one. A recording handler keeps every call, so the tests can
 * count notifications and look at their contents. An invalid QVariant stands for "no value", both
 * when setting and when reading.
 */
#include "services/SharedConfig.h"

#include <gtest/gtest.h>

namespace {

struct Change
{
    // A copy of the name, so the record does not depend on the caller's pointer after the call.
    QByteArray name;
    QVariant old;
    QVariant value;
};

class RecordingHandler : public SharedConfigHandler
{
public:
    void configChanged(const char* name, const QVariant& old, const QVariant& value) override
    {
        changes.append({name, old, value});
    }
    QList<Change> changes;
};

} // namespace

TEST(SharedConfig, InvalidValueForAbsentNameChangesNothing)
{
    SharedConfig config;
    RecordingHandler handler;
    config.addHandler(&handler);
    config.setValue("Url", QVariant());
    EXPECT_TRUE(handler.changes.isEmpty());
    EXPECT_EQ(config.value("Url", "default").toString(), "default");
}

TEST(SharedConfig, EqualNumbersOfOtherTypesAreNoChange)
{
    SharedConfig config;
    RecordingHandler handler;
    config.addHandler(&handler);
    config.setValue("Loaded", qlonglong(1));
    // An int 1 equals the stored 64-bit 1, so nobody is told and the stored value keeps its first
    // type.
    config.setValue("Loaded", 1);
    ASSERT_EQ(handler.changes.size(), 1);
    EXPECT_EQ(config.value("Loaded").userType(), QMetaType::LongLong);
}

TEST(SharedConfig, SilentChangeIsReportedAsOldValueLater)
{
    SharedConfig config;
    RecordingHandler handler;
    config.addHandler(&handler);
    // The third argument false stores the value without telling the handlers. The next change
    // still reports "Normal" as the old value.
    config.setValue("State", "Normal", false);
    EXPECT_TRUE(handler.changes.isEmpty());
    config.setValue("State", "Error");
    ASSERT_EQ(handler.changes.size(), 1);
    EXPECT_EQ(handler.changes[0].name, "State");
    EXPECT_EQ(handler.changes[0].old.toString(), "Normal");
    EXPECT_EQ(handler.changes[0].value.toString(), "Error");

    // Removes the entry, and the handlers are told with "Error" as the old value.
    config.setValue("State", QVariant());
    EXPECT_FALSE(config.value("State").isValid());
    EXPECT_EQ(handler.changes.last().old.toString(), "Error");
}

TEST(SharedConfig, HandlerRegisteredTwiceIsCalledTwiceUntilRemovedOnce)
{
    SharedConfig config;
    RecordingHandler handler;
    config.addHandler(&handler);
    config.addHandler(&handler);
    config.setValue("Url", "a");
    EXPECT_EQ(handler.changes.size(), 2);
    // Takes away one of the two registrations: two calls for "a" plus one for "b" make three.
    // Removing a null handler does nothing.
    config.removeHandler(&handler);
    config.removeHandler(nullptr);
    config.setValue("Url", "b");
    EXPECT_EQ(handler.changes.size(), 3);
}

TEST(SharedConfig, HandlersSeeTheNewValueAndMayRemoveOthers)
{
    SharedConfig config;
    RecordingHandler second;
    // Registered first and so called first. It reads the store during the call, which shows that
    // the value is stored before handlers run, then removes the second handler, which must not be
    // called for this same change.
    struct Remover : SharedConfigHandler
    {
        SharedConfig* config;
        SharedConfigHandler* victim;
        QVariant seen;
        void configChanged(const char* name, const QVariant&, const QVariant&) override
        {
            seen = config->value(name);
            config->removeHandler(victim);
        }
    } first;
    first.config = &config;
    first.victim = &second;
    config.addHandler(&first);
    config.addHandler(&second);
    config.setValue("Url", "new");
    EXPECT_EQ(first.seen.toString(), "new");
    EXPECT_TRUE(second.changes.isEmpty());
}
