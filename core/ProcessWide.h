#pragma once
#include <memory>
#include <utility>

namespace corvane {

// Holds the one process-wide instance of T behind an accessor function. The
// holder comes into being at its first use, so holders are destroyed at exit
// in reverse order of first use; Release lets a test start again from nothing.
template <typename T>
class TProcessWide {
public:
    // The instance; made by Make() when there is none.
    template <typename TMake>
    static T& Get(TMake make)
    {
        std::unique_ptr<T>& holder = Holder();
        if (!holder)
            holder = make();
        return *holder;
    }
    // Destroys the instance first, then takes Make()'s, so that two never exist at once.
    template <typename TMake>
    static void Replace(TMake make)
    {
        Holder().reset();
        Holder() = make();
    }
    static void Release() { Holder().reset(); }

private:
    static std::unique_ptr<T>& Holder()
    {
        static std::unique_ptr<T> holder;
        return holder;
    }
};

}
