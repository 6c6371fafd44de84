/*
 * Gives the kit's Qt Quick buttons their own accessibility interface. Install registers Factory
 * with QAccessible, and Factory hands out an AccessibleButton only for objects that IsKitButton
 * accepts, so every other object keeps Qt's own interface. The interface wraps the button item as
 * its object and reads everything live from it: geometry from the item's scene rectangle, name and
 * description from its attached Accessible properties, and state from its enabled, visible, focus,
 * down, checkable and checked properties. The same object also serves as its action interface
 * through interface_cast.
 */
#include "AccessibleButton.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace Kit {

namespace {

// Returning null lets QAccessible try its other factories and then its built-in interfaces.
QAccessibleInterface *Factory(const QString &, QObject *object)
{
    if (AccessibleButton::IsKitButton(object)) {
        return new AccessibleButton(static_cast<QQuickItem *>(object));
    }
    return nullptr;
}

QVariant AttachedAccessible(QObject *object, const QString &name)
{
    // Reads the attached property through a QQmlProperty in the object's own QML context, so
    // "name" reads Accessible.name; an unset property gives an invalid QVariant, which text()
    // turns into an empty string.
    return QQmlProperty(object, u"Accessible."_s + name, qmlContext(object)).read();
}

} // namespace

AccessibleButton::AccessibleButton(QQuickItem *button)
    : QAccessibleObject(button)
{
}

void AccessibleButton::Install()
{
    // The static's initialiser runs only on the first call, so repeated Install calls register the
    // factory once.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

bool AccessibleButton::IsKitButton(const QObject *object)
{
    // The cheap inherits check comes first, so only abstract buttons get their meta-object chain
    // walked.
    if (!object || !object->inherits("QQuickAbstractButton")) {
        return false;
    }
    // The QML types of the kit's buttons, or types derived from them.
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        const QLatin1StringView name(meta->className());
        // Class names of QML-defined types carry a generated suffix after _QMLTYPE_, so matching
        // the prefix on every class in the chain also catches types derived from the kit's
        // buttons.
        if (name.startsWith("KitButton_QMLTYPE_"_L1) || name.startsWith("KitToggleButton_QMLTYPE_"_L1)) {
            return true;
        }
    }
    return false;
}

QQuickItem *AccessibleButton::Item() const
{
    return static_cast<QQuickItem *>(object());
}

QAccessibleInterface *AccessibleButton::parent() const
{
    // The nearest ancestor that assistive technology sees, else the window.
    QQuickWindow *window = Item()->window();
    for (QQuickItem *ancestor = Item()->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        // Stops at the window's content item and falls through to the window's interface.
        if (window && ancestor == window->contentItem()) {
            break;
        }
        // Ancestors without an interface are skipped, so the button hangs under its nearest
        // accessible ancestor.
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(ancestor)) {
            return accessible;
        }
    }
    return window ? QAccessible::queryAccessibleInterface(window) : nullptr;
}

// A button is a leaf: its content is what its name says.
QAccessibleInterface *AccessibleButton::child(int) const
{
    return nullptr;
}

int AccessibleButton::childCount() const
{
    return 0;
}

int AccessibleButton::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QWindow *AccessibleButton::window() const
{
    return Item()->window();
}

QRect AccessibleButton::rect() const
{
    const QQuickItem *item = Item();
    // The item's own rectangle in scene coordinates is returned as it is when there is no window;
    // otherwise its top-left is mapped to the screen, so scene (10, 20) in a window at (100, 200)
    // gives (110, 220), with the size unchanged.
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (!item->window()) {
        return scene.toRect();
    }
    return QRect(item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

QString AccessibleButton::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        return AttachedAccessible(object(), u"name"_s).toString();
    case QAccessible::Description:
        return AttachedAccessible(object(), u"description"_s).toString();
    default:
        return {};
    }
}

QAccessible::Role AccessibleButton::role() const
{
    return QAccessible::Button;
}

QAccessible::State AccessibleButton::state() const
{
    const QQuickItem *item = Item();
    QAccessible::State state;
    state.disabled = !item->isEnabled();
    state.invisible = !item->isVisible();
    // A hidden item is reported as both invisible and offscreen.
    state.offscreen = !item->isVisible();
    state.focusable = item->isEnabled() && item->activeFocusOnTab();
    state.focused = item->hasActiveFocus();
    state.pressed = item->property("down").toBool();
    state.checkable = item->property("checkable").toBool();
    // A checked state is reported only for checkable buttons.
    state.checked = state.checkable && item->property("checked").toBool();
    return state;
}

void *AccessibleButton::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ActionInterface) {
        return static_cast<QAccessibleActionInterface *>(this);
    }
    return QAccessibleObject::interface_cast(type);
}

QStringList AccessibleButton::actionNames() const
{
    // A disabled button offers no action, so assistive technology shows nothing to press.
    if (!Item()->isEnabled()) {
        return {};
    }
    return { pressAction() };
}

void AccessibleButton::doAction(const QString &actionName)
{
    QQuickItem *item = Item();
    if (actionName != pressAction() || !item->isEnabled()) {
        return;
    }
    // Toggling first means handlers of clicked already see the new checked state.
    if (item->property("checkable").toBool()) {
        QMetaObject::invokeMethod(item, "toggle");
    }
    // Invoking the signal by name emits clicked directly, without any press or release.
    QMetaObject::invokeMethod(item, "clicked");
}

QStringList AccessibleButton::keyBindingsForAction(const QString &) const
{
    return {};
}

} // namespace Kit
