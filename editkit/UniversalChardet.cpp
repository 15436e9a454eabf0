/*
 * Owns one uchardet handle from constructor to destructor; handleData feeds it, dataEnd closes the
 * input, and charset then reads the name.
 */
#include "editkit/UniversalChardet.h"

#include <new>
#include <uchardet/uchardet.h>

UniversalChardet::UniversalChardet() : m_detector(uchardet_new())
{
    // Throwing here means a constructed object holds a handle, so the other methods use it without
    // a check.
    if (!m_detector)
        throw std::bad_alloc();
}

UniversalChardet::~UniversalChardet()
{
    uchardet_delete(m_detector);
}

bool UniversalChardet::handleData(const char* data, size_t length)
{
    return uchardet_handle_data(m_detector, data, length) == 0;
}

void UniversalChardet::dataEnd()
{
    uchardet_data_end(m_detector);
}

void UniversalChardet::reset()
{
    uchardet_reset(m_detector);
}

QByteArray UniversalChardet::charset() const
{
    const char* name = uchardet_get_charset(m_detector);
    return name ? QByteArray(name) : QByteArray();
}
