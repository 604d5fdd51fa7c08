/*
 * Serves a Menu on a D-Bus connection as a com.canonical.dbusmenu virtual object at the menu's
 * path, answering the protocol's methods and property reads from the Menu the Object holds. Before
 * layout and group reads it walks the menu again and gives every item an int id, keeping any id
 * the item already had, so an id stays fixed while its item remains in the menu; id 0 stands for
 * the root. setMenu stores the menu, re-indexes, raises the revision and emits LayoutUpdated so
 * hosts read the layout again. Click events are answered first, and the item is performed later on
 * the main run loop, and only if it still exists and is enabled.
 */
#include "Platform/Kit/Tray/StatusNotifierMenu.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Kit/Menu.h"
#include "Platform/Kit/MenuItem.h"
#include "Platform/Kit/Tray/DBusProperties.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <map>

namespace {

// One node of the layout as the protocol carries it: (ia{sv}av), the children as variants of the same.
struct MenuLayout {
    // 0 is the root; every other id comes from the Object's index().
    int id = 0;
    QVariantMap properties;
    // Filled to the depth a GetLayout call asks for; empty at the depth limit or for an item
    // without a submenu.
    QList<MenuLayout> children;
};

// One item's properties: (ia{sv}).
struct MenuProperties {
    int id = 0;
    QVariantMap properties;
};

// Children go out as an array of variants (av), each wrapping a MenuLayout, so marshalling a child
// recurses through this same operator.
QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayout& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Reads recursively: each child variant is cast back to a MenuLayout, which reads its own children
// the same way.
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayout& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        layout.children.append(qdbus_cast<MenuLayout>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuProperties& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuProperties& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(MenuLayout)
Q_DECLARE_METATYPE(MenuProperties)

namespace Kit {

namespace {

// Returned by introspect for the menu's path; it names the methods handleMessage answers, the
// properties property() gives and the signals changed() sends.
const char* const introspection = R"xml(<interface name="com.canonical.dbusmenu">
<property name="Version" type="u" access="read"/>
<property name="TextDirection" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="IconThemePath" type="as" access="read"/>
<method name="GetLayout"><arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/></method>
<method name="GetGroupProperties"><arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="a(ia{sv})" name="properties" direction="out"/></method>
<method name="GetProperty"><arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/><arg type="v" name="value" direction="out"/></method>
<method name="Event"><arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/><arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
<method name="EventGroup"><arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/></method>
<method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
<method name="AboutToShowGroup"><arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/></method>
<signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ias)" name="removedProps"/></signal>
<signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
<signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
</interface>
)xml";

// A label as the protocol reads it: an underscore marks a mnemonic, two stand for one.
QString label(const std::string& title)
{
    // Example: "Save_As" becomes "Save__As", which a host shows as "Save_As" with no mnemonic.
    QString text = QString::fromStdString(title);
    text.replace(QLatin1Char('_'), QLatin1String("__"));
    return text;
}

QList<int> intList(const QVariant& value)
{
    // The ids of GetGroupProperties may arrive still marshalled as a QDBusArgument or already read
    // as a list; either way a plain list of ints comes back.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<int>>(value.value<QDBusArgument>());
    return value.value<QList<int>>();
}

} // namespace

class StatusNotifierMenu::Object final : public QDBusVirtualObject {
public:
    explicit Object(QDBusConnection connection) : connection_(std::move(connection))
    {
        // Registers the protocol's structures with QtDBus once per process, before any reply has
        // to marshal them; the static's initializer runs only on the first construction.
        static const bool registered = [] {
            qDBusRegisterMetaType<MenuLayout>();
            qDBusRegisterMetaType<MenuProperties>();
            qDBusRegisterMetaType<QList<MenuProperties>>();
            return true;
        }();
        static_cast<void>(registered);
        // Without a connection nothing is registered, and the destructor likewise skips
        // unregistering.
        if (connection_.isConnected())
            connection_.registerVirtualObject(QString::fromLatin1(path), this);
    }

    ~Object() override
    {
        if (connection_.isConnected())
            connection_.unregisterObject(QString::fromLatin1(path));
    }

    QString introspect(const QString& at) const override
    {
        // Only the object's own path has an interface; any other path gets an empty description.
        return at == QLatin1String(path) ? QString::fromLatin1(introspection) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Each handled branch sends exactly one reply or error reply and returns whether sending
        // succeeded; argument counts are checked, so a call with the wrong number of arguments
        // falls through to false and stays unanswered here.
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // Properties calls that answerPropertiesCall takes for the four listed names end here,
        // with values from property().
        if (detail::answerPropertiesCall(message, connection, {"Version", "TextDirection", "Status", "IconThemePath"},
                                         [this](const QString& name) { return property(name); }))
            return true;
        if (member == QLatin1String("GetLayout") && args.size() == 3) {
            // Ids are refreshed first, so layout() finds every current item in ids_.
            index();
            const int parent = args[0].toInt();
            // Parent 0 is the root and is always valid.
            if (parent != 0 && !items_.count(parent))
                return connection.send(message.createErrorReply(QDBusError::InvalidArgs, "no such item"));
            // args[1] is the recursion depth: negative walks the whole subtree, 0 gives the node
            // alone.
            const MenuLayout layout = this->layout(parent, args[1].toInt(), args[2].toStringList());
            return connection.send(message.createReply({revision_, QVariant::fromValue(layout)}));
        }
        if (member == QLatin1String("GetGroupProperties") && args.size() == 2) {
            index();
            QList<int> ids = intList(args[0]);
            // An empty id list asks for every item; the root is not in items_, so in that case it
            // is left out.
            if (ids.isEmpty())
                for (const auto& [id, item] : items_)
                    ids.append(id);
            QList<MenuProperties> all;
            // Unknown ids are skipped without an error.
            for (int id : ids)
                if (id == 0 || items_.count(id))
                    all.append({id, properties(id, args[1].toStringList())});
            return connection.send(message.createReply(QVariant::fromValue(all)));
        }
        if (member == QLatin1String("GetProperty") && args.size() == 2) {
            // With one name the map holds at most that name, so a missing property gives an
            // invalid QVariant, for example "label" asked of a separator.
            const QVariant value = properties(args[0].toInt(), {args[1].toString()}).value(args[1].toString());
            if (!value.isValid())
                return connection.send(message.createErrorReply(QDBusError::InvalidArgs, "no such property"));
            return connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        }
        if (member == QLatin1String("Event") && args.size() == 4) {
            const int id = args[0].toInt();
            if (id != 0 && !items_.count(id))
                return connection.send(message.createErrorReply(QDBusError::InvalidArgs, "no such item"));
            // Replied before the event is dispatched.
            connection.send(message.createReply());
            event(id, args[1].toString());
            return true;
        }
        if (member == QLatin1String("EventGroup") && args.size() == 1) {
            QList<int> errors;
            // Each event is an (isvu) structure; ids that are neither 0 nor known come back as
            // idErrors, and the known ones are dispatched after the reply, in the order sent. Data
            // and timestamp are read only to move past them.
            const QDBusArgument events = args[0].value<QDBusArgument>();
            QList<std::pair<int, QString>> valid;
            events.beginArray();
            while (!events.atEnd()) {
                int id = 0;
                QString kind;
                QDBusVariant data;
                uint timestamp = 0;
                events.beginStructure();
                events >> id >> kind >> data >> timestamp;
                events.endStructure();
                if (id == 0 || items_.count(id))
                    valid.append({id, kind});
                else
                    errors.append(id);
            }
            events.endArray();
            connection.send(message.createReply(QVariant::fromValue(errors)));
            for (const auto& [id, kind] : valid)
                event(id, kind);
            return true;
        }
        // The menu is never rebuilt on demand: AboutToShow reports no update needed, and
        // AboutToShowGroup reports no updates and no errors.
        if (member == QLatin1String("AboutToShow") && args.size() == 1)
            return connection.send(message.createReply(false));
        if (member == QLatin1String("AboutToShowGroup") && args.size() == 1)
            return connection.send(
                message.createReply({QVariant::fromValue(QList<int>()), QVariant::fromValue(QList<int>())}));
        return false;
    }

    QVariant property(const QString& name) const
    {
        // The menu object's own properties: version 3, left-to-right text, normal status and no
        // icon theme path; any other name gives an invalid QVariant.
        if (name == QLatin1String("Version"))
            return 3u;
        if (name == QLatin1String("TextDirection"))
            return QStringLiteral("ltr");
        if (name == QLatin1String("Status"))
            return QStringLiteral("normal");
        if (name == QLatin1String("IconThemePath"))
            return QStringList();
        return {};
    }

    // The ids of the menu's items, kept for an item as long as it is in the menu.
    void index()
    {
        // seen is built afresh, so when ids_ is replaced the ids of items no longer in the menu
        // are dropped; lastId_ only grows, so a dropped id is not handed out again. Example: with
        // A as 1 and B as 2, removing A and adding C keeps B at 2 and gives C 3.
        std::map<const MenuItem*, int> seen;
        items_.clear();
        std::function<void(const Menu&)> walk = [&](const Menu& menu) {
            for (const auto& item : menu.items()) {
                auto known = ids_.find(item.get());
                // An item seen before keeps its id; an item not yet seen gets the next one.
                const int id = known != ids_.end() ? known->second : ++lastId_;
                seen[item.get()] = id;
                // items_ shares ownership of each item it finds, so an indexed item lives at least
                // until the next index().
                items_[id] = item;
                // Submenus are walked too, so ids are unique across the whole tree, not only
                // within one level.
                if (item->submenu())
                    walk(*item->submenu());
            }
        };
        if (menu_)
            walk(*menu_);
        ids_ = std::move(seen);
    }

    const Menu* submenuOf(int id) const
    {
        // 0 maps to the root menu; an unknown id, or an item without a submenu, gives null.
        if (id == 0)
            return menu_.get();
        const auto item = items_.find(id);
        return item == items_.end() ? nullptr : item->second->submenu().get();
    }

    QVariantMap properties(int id, const QStringList& names) const
    {
        // The full map is built first and then filtered by names; an empty names list returns it
        // whole. The root carries only children-display.
        QVariantMap all;
        if (id == 0) {
            all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        } else if (const auto found = items_.find(id); found != items_.end()) {
            const MenuItem& item = *found->second;
            if (item.isSeparatorItem()) {
                all.insert(QStringLiteral("type"), QStringLiteral("separator"));
            } else {
                all.insert(QStringLiteral("label"), label(item.title()));
                // An item whose state is not off shows a checkmark; toggle-state is 1 for on and 0
                // for any other state that is not off.
                if (item.state() != StateValue::off) {
                    all.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
                    all.insert(QStringLiteral("toggle-state"), item.state() == StateValue::on ? 1 : 0);
                }
                if (item.hasSubmenu())
                    all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
            }
            // enabled and visible are sent only when false.
            if (!item.isEnabled())
                all.insert(QStringLiteral("enabled"), false);
            if (item.isHidden())
                all.insert(QStringLiteral("visible"), false);
        }
        if (names.isEmpty())
            return all;
        QVariantMap asked;
        for (const QString& name : names)
            if (all.contains(name))
                asked.insert(name, all.value(name));
        return asked;
    }

    MenuLayout layout(int id, int depth, const QStringList& names) const
    {
        // Depth counts down one per level, and a negative depth stays -1 so the whole subtree is
        // walked. Example: depth 1 from the root gives the root and its direct items, each without
        // children. ids_ must be current, as GetLayout ensures by calling index() first; ids_.at
        // throws for an item it has not seen.
        MenuLayout node {id, properties(id, names), {}};
        const Menu* submenu = submenuOf(id);
        if (depth == 0 || !submenu)
            return node;
        for (const auto& item : submenu->items())
            node.children.append(layout(ids_.at(item.get()), depth < 0 ? -1 : depth - 1, names));
        return node;
    }

    void event(int id, const QString& kind)
    {
        // Only "clicked" on a real item does anything; other kinds, and events on the root, are
        // ignored.
        if (kind != QLatin1String("clicked") || id == 0)
            return;
        // A weak pointer lets the item leave the menu before the deferred call runs, in which case
        // nothing is performed.
        std::weak_ptr<MenuItem> weak = items_.at(id);
        // After the reply, as a menu's own click runs once the menu has closed.
        Foundation::RunLoop::main().perform([weak] {
            if (auto item = weak.lock(); item && item->isEnabled())
                item->perform();
        });
    }

    void changed()
    {
        // Re-indexes and raises the revision so later GetLayout replies carry the new number;
        // LayoutUpdated with parent 0 tells hosts the whole tree may have changed. Index and
        // revision update even without a connection.
        index();
        ++revision_;
        if (!connection_.isConnected())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface),
                                                         QStringLiteral("LayoutUpdated"));
        signal << revision_ << 0;
        connection_.send(signal);
    }

    QDBusConnection connection_;
    std::shared_ptr<Menu> menu_;
    // id to item, rebuilt by each index().
    std::map<int, std::shared_ptr<MenuItem>> items_;
    // item to id, the reverse, kept between index() runs so that items keep their ids.
    std::map<const MenuItem*, int> ids_;
    // The highest id handed out so far; ids start at 1.
    int lastId_ = 0;
    // Starts at 1, so the first setMenu makes it 2.
    uint revision_ = 1;
};

StatusNotifierMenu::StatusNotifierMenu(QDBusConnection connection)
    : object_(std::make_unique<Object>(std::move(connection)))
{
}

StatusNotifierMenu::~StatusNotifierMenu() = default;

void StatusNotifierMenu::setMenu(std::shared_ptr<Menu> menu)
{
    // Also the way to report that the same menu changed: it re-indexes and signals either way.
    object_->menu_ = std::move(menu);
    object_->changed();
}

const std::shared_ptr<Menu>& StatusNotifierMenu::menu() const { return object_->menu_; }

} // namespace Kit
