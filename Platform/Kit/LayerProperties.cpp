/*
 * Gives a layer's properties read and write access by key path name, and works out the frame they
 * describe. A constant table pairs each name with a getter and a setter. value() and setValue()
 * find the entry by a linear search and call it. Plain members are reached through a chain of
 * member pointers. An unset colour reads as clear. Transform parts are read by decomposing the
 * transform, and written by changing one part and composing the transform again.
 */
#include "Platform/Kit/Layer.h"

#include <cmath>

namespace Kit {

namespace {

// The five parts a transform is read as; the transform key paths change one of them and compose
// again.
struct Decomposed {
    double rotation, scaleX, scaleY, tx, ty;
};

Decomposed decompose(const AffineTransform& t) { return {t.rotationAngle(), t.scaleX(), t.scaleY(), t.tx, t.ty}; }

AffineTransform recompose(const Decomposed& d)
{
    return AffineTransform::compose(d.rotation, d.scaleX, d.scaleY, d.tx, d.ty);
}

// Writes only when the variant holds exactly T, with no conversion, so a Point given to a Size
// field fails and leaves it as it was.
template <class T>
bool assign(T& field, const LayerValue& value)
{
    if (auto* v = std::get_if<T>(&value)) {
        field = *v;
        return true;
    }
    return false;
}

// The field is optional while the value holds a plain Colour; any write leaves the field set, even
// to clear, so no key path can unset a colour.
bool assignColour(std::optional<Colour>& field, const LayerValue& value)
{
    if (auto* v = std::get_if<Colour>(&value)) {
        field = *v;
        return true;
    }
    return false;
}

// One key path: how it is read and how it is written (false: a value of the wrong kind).
struct KeyPath {
    std::string_view name;
    LayerValue (*get)(const LayerProperties&);
    bool (*set)(LayerProperties&, const LayerValue&);
};

// The member at the end of a path of member pointers.
template <auto First, auto... Rest, class Object>
constexpr auto& at(Object& object)
{
    // Follows the pointers one by one: at<&LayerProperties::bounds, &Rect::size, &Size::width>(p)
    // is p.bounds.size.width. A const object gives a const reference, which the getters rely on.
    if constexpr (sizeof...(Rest) == 0)
        return object.*First;
    else
        return at<Rest...>(object.*First);
}

// A member, read and written as it stands.
template <auto... Path>
constexpr KeyPath member(std::string_view name)
{
    // The getter copies the member into a LayerValue, so each member listed must have the type of
    // one of LayerValue's alternatives.
    return {name, [](const LayerProperties& p) -> LayerValue { return at<Path...>(p); },
            [](LayerProperties& p, const LayerValue& v) { return assign(at<Path...>(p), v); }};
}

// An optional colour: nothing reads as clear.
template <std::optional<Colour> LayerProperties::*Member>
constexpr KeyPath colour(std::string_view name)
{
    // An unset colour reads as Colour::clear(), so a read cannot tell unset from clear.
    return {name, [](const LayerProperties& p) -> LayerValue { return (p.*Member).value_or(Colour::clear()); },
            [](LayerProperties& p, const LayerValue& v) { return assignColour(p.*Member, v); }};
}

// Sets a number into the transform's parts and composes it again; false when the value is no number.
template <class Change>
bool changeTransform(LayerProperties& p, const LayerValue& v, Change change)
{
    // The transform is changed only after the number is known, so a failed write leaves it as it
    // was. For example, writing 2 to transform.scale.x keeps the rotation, scaleY and translation
    // as the decomposition reads them.
    const auto number = LayerValues::number(v);
    if (!number)
        return false;
    Decomposed d = decompose(p.transform);
    change(d, *number);
    p.transform = recompose(d);
    return true;
}

// One part of the transform.
template <double Decomposed::*Part>
constexpr KeyPath transformPart(std::string_view name)
{
    // Each read decomposes the whole transform again and returns one part.
    return {name, [](const LayerProperties& p) -> LayerValue { return decompose(p.transform).*Part; },
            [](LayerProperties& p, const LayerValue& v) {
                return changeTransform(p, v, [](Decomposed& d, double n) { d.*Part = n; });
            }};
}

// find() takes the first entry with a matching name. "transform.rotation" and
// "transform.rotation.z" both reach the same part.
constexpr KeyPath keyPaths[] = {
    member<&LayerProperties::bounds>("bounds"),
    member<&LayerProperties::bounds, &Rect::origin>("bounds.origin"),
    member<&LayerProperties::bounds, &Rect::size>("bounds.size"),
    member<&LayerProperties::bounds, &Rect::size, &Size::width>("bounds.size.width"),
    member<&LayerProperties::bounds, &Rect::size, &Size::height>("bounds.size.height"),
    member<&LayerProperties::position>("position"),
    member<&LayerProperties::position, &Point::x>("position.x"),
    member<&LayerProperties::position, &Point::y>("position.y"),
    member<&LayerProperties::anchorPoint>("anchorPoint"),
    member<&LayerProperties::transform>("transform"),
    transformPart<&Decomposed::rotation>("transform.rotation"),
    transformPart<&Decomposed::rotation>("transform.rotation.z"),
    // The scale reads as x and sets both.
    {"transform.scale", [](const LayerProperties& p) -> LayerValue { return p.transform.scaleX(); },
     [](LayerProperties& p, const LayerValue& v) {
         // Writing 2 sets scaleX and scaleY to 2. After transform.scale.y is set to 3, this key
         // still reads 2, which is scaleX.
         return changeTransform(p, v, [](Decomposed& d, double n) { d.scaleX = d.scaleY = n; });
     }},
    transformPart<&Decomposed::scaleX>("transform.scale.x"),
    transformPart<&Decomposed::scaleY>("transform.scale.y"),
    transformPart<&Decomposed::tx>("transform.translation.x"),
    transformPart<&Decomposed::ty>("transform.translation.y"),
    {"transform.translation",
     [](const LayerProperties& p) -> LayerValue {
         // The translation reads as a Size of tx and ty, not as a Point.
         return Size {p.transform.tx, p.transform.ty};
     },
     [](LayerProperties& p, const LayerValue& v) {
         // The value must hold a Size. The setter writes tx and ty in place without decomposing,
         // so rotation and scale stay untouched.
         Size s;
         if (!assign(s, v))
             return false;
         p.transform.tx = s.width;
         p.transform.ty = s.height;
         return true;
     }},
    member<&LayerProperties::opacity>("opacity"),
    {"hidden", [](const LayerProperties& p) -> LayerValue { return p.hidden ? 1.0 : 0.0; },
     [](LayerProperties& p, const LayerValue& v) {
         // The value must hold a double. Any nonzero value hides the layer, and a read gives 1 or
         // 0.
         double h = 0;
         if (!assign(h, v))
             return false;
         p.hidden = h != 0;
         return true;
     }},
    colour<&LayerProperties::backgroundColor>("backgroundColor"),
    member<&LayerProperties::cornerRadius>("cornerRadius"),
    colour<&LayerProperties::borderColor>("borderColor"),
    member<&LayerProperties::borderWidth>("borderWidth"),
    colour<&LayerProperties::shadowColor>("shadowColor"),
    member<&LayerProperties::shadowOpacity>("shadowOpacity"),
    member<&LayerProperties::shadowRadius>("shadowRadius"),
    member<&LayerProperties::shadowOffset>("shadowOffset"),
    colour<&LayerProperties::fillColor>("fillColor"),
    colour<&LayerProperties::strokeColor>("strokeColor"),
    member<&LayerProperties::lineWidth>("lineWidth"),
    member<&LayerProperties::strokeStart>("strokeStart"),
    member<&LayerProperties::strokeEnd>("strokeEnd"),
    colour<&LayerProperties::foregroundColor>("foregroundColor"),
    member<&LayerProperties::fontSize>("fontSize"),
};

// Returns null for a name the table does not hold.
const KeyPath* find(std::string_view name)
{
    for (const KeyPath& path : keyPaths)
        if (path.name == name)
            return &path;
    return nullptr;
}

} // namespace

// The origin is the position less the anchor point times the bounds' size. For position (100, 50),
// anchor (0.5, 0.5) and bounds 40×20, the frame is (80, 40, 40, 20). The transform and the bounds'
// origin play no part.
Rect LayerProperties::frame() const
{
    return {position.x - anchorPoint.x * bounds.width(), position.y - anchorPoint.y * bounds.height(), bounds.width(),
            bounds.height()};
}

// Returns nothing for an unknown name, and the getter's value otherwise.
std::optional<LayerValue> LayerProperties::value(std::string_view k) const
{
    const KeyPath* path = find(k);
    if (!path)
        return std::nullopt;
    return path->get(*this);
}

// Returns false both for an unknown name and for a value of the wrong kind; either way nothing is
// written.
bool LayerProperties::setValue(std::string_view k, const LayerValue& v)
{
    const KeyPath* path = find(k);
    return path && path->set(*this, v);
}

} // namespace Kit
