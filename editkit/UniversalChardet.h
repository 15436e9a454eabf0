#pragma once

#include <QByteArray>
#include <cstddef>

struct uchardet;

// One charset detector: bytes go in, the name of the charset it settles on comes out. The
// detector looks at every language. Not shared between threads; make one per detection.
class UniversalChardet
{
public:
    UniversalChardet();
    ~UniversalChardet();
    UniversalChardet(const UniversalChardet&) = delete;
    UniversalChardet& operator=(const UniversalChardet&) = delete;

    // Feeds bytes; false when the detector could not take them (it ran out of memory).
    bool handleData(const char* data, size_t length);
    // Ends the input: the detector picks its best guess among what it has seen.
    void dataEnd();
    // Forgets all input, as if new.
    void reset();
    // The charset name reported so far; empty when the detector has none.
    QByteArray charset() const;

private:
    uchardet* m_detector;
};
