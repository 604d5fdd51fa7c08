/*
 * Forwards calls to the private test hooks of production classes: each static template calls the
 * same-named static member of the class given as T, with the arguments passed on unchanged, so a
 * class need only befriend TestAccess.
 */
#pragma once

#include <utility>

// The one way tests reach the hooks that production classes keep private (each befriends this type).
struct TestAccess {
    // T must be named explicitly, as it cannot be deduced from the arguments.
    template <class T, class... Args>
    static void resetForTesting(Args&&... args)
    {
        T::resetForTesting(std::forward<Args>(args)...);
    }
    // An object's own reset.
    template <class T>
    static void resetForTesting(T& object)
    {
        // Given T and one object, this non-variadic overload is the more specialized one and wins,
        // calling the object's member rather than a static.
        object.resetForTesting();
    }
    template <class T, class... Args>
    static void setApplicationActiveForTesting(Args&&... args)
    {
        T::setApplicationActiveForTesting(std::forward<Args>(args)...);
    }
    template <class T, class... Args>
    static void setMouseLocationForTesting(Args&&... args)
    {
        T::setMouseLocationForTesting(std::forward<Args>(args)...);
    }
    template <class T, class... Args>
    static void setUserNamesForTesting(Args&&... args)
    {
        T::setUserNamesForTesting(std::forward<Args>(args)...);
    }
    template <class T, class... Args>
    static void setControllerFactoryForTesting(Args&&... args)
    {
        T::setControllerFactoryForTesting(std::forward<Args>(args)...);
    }
    template <class T, class... Args>
    static void setKeepsPicturesForTesting(Args&&... args)
    {
        T::setKeepsPicturesForTesting(std::forward<Args>(args)...);
    }
    template <class T, class... Args>
    static void setFlockForTesting(Args&&... args)
    {
        T::setFlockForTesting(std::forward<Args>(args)...);
    }
};
