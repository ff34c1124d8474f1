#pragma once
// The accessor style of every process-wide object of the application: created on first use under the accessor's
// own mutex, never destroyed by the accessor. The reference to the pointer lets an object that ends with its
// window (a page deleted on close) clear it, so the next request builds it again.
//
// An object type that names a configuration file (a static `configFileName`, see ConfigAccessors.h) is loaded with
// JsonConfig::Init while the accessor's mutex is still held, so nobody sees it half loaded.

#include <mutex>
#include <QString>

template <class T>
class Singleton {
public:
    static T*& instance()
    {
        std::lock_guard<std::mutex> lock(mutex());
        T*& object = pointer();
        if (!object) {
            object = new T();
            if constexpr (requires { T::configFileName; })
                object->Init(QString::fromUtf8(T::configFileName));
        }
        return object;
    }

    // The pointer as it stands, without making the object: for an object that clears it when it ends.
    static T*& existing() { return pointer(); }

    // The object if it has been made, read under the accessor's mutex: for threads that must not make it.
    static T* ifMade()
    {
        std::lock_guard<std::mutex> lock(mutex());
        return pointer();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static T*& pointer()
    {
        static T* object = nullptr;
        return object;
    }
};
