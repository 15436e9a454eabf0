#pragma once
#include "base/SpinLock.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <map>
#include <mutex>

// A two-way table that hands out dense ids (0, 1, 2 ... in the order values are first
// seen) and gives the value back for an id. Ids are never reused or removed: the table only
// grows, so stored ids stay valid as long as the table. Pool threads and the GUI thread
// share one table; both directions take the table's spin lock.
template <class T>
class Bimap
{
public:
    virtual ~Bimap() = default;

    // The id of value, adding it when new.
    virtual int idOf(const T& value) = 0;
    // The value answered for an id that was never given out.
    virtual T defaultValue() const = 0;

    T value(int id) const
    {
        {
            std::lock_guard<SpinLock> guard(lock);
            if (id >= 0 && id < values.size())
                return values.at(id);
        }
        return defaultValue();
    }

    // The number of values held, which is also the next id.
    int count() const
    {
        std::lock_guard<SpinLock> guard(lock);
        return nextId;
    }

protected:
    Bimap() = default;

    // Looks value up in the kind's map and adds it with the next id when new.
    template <class Map>
    int intern(Map& ids, const T& value)
    {
        std::lock_guard<SpinLock> guard(lock);
        auto found = ids.find(value);
        if (found != ids.end())
            return idAt(found);
        const int id = nextId++;
        ids[value] = id;
        values.append(value);
        return id;
    }

private:
    static int idAt(typename QHash<T, int>::iterator it) { return it.value(); }
    static int idAt(typename std::map<T, int>::iterator it) { return it->second; }

    // nextId and values are guarded by lock, and so is each kind's map.
    int nextId = 0;
    mutable SpinLock lock;
    QList<T> values;
};

// Byte strings (scope names, scope stacks) are hashed; the empty byte array is the default.
class ByteArrayBimap : public Bimap<QByteArray>
{
public:
    int idOf(const QByteArray& value) override { return intern(ids, value); }
    QByteArray defaultValue() const override { return QByteArray(); }

private:
    QHash<QByteArray, int> ids; // guarded by the base's lock
};

// 32-bit words (analyzer tokens, levels, records) are kept in an ordered map; 0 is the default.
class Uint32Bimap : public Bimap<unsigned int>
{
public:
    int idOf(const unsigned int& value) override { return intern(ids, value); }
    unsigned int defaultValue() const override { return 0; }

private:
    std::map<unsigned int, int> ids; // guarded by the base's lock
};
