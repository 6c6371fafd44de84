#pragma once

#include <QAccessibleObject>

class QQuickItem;

namespace Kit {

// What assistive technology sees of the kit's buttons (KitButton, KitToggleButton and types
// derived from them). Qt Quick's own interface reports a disabled button as enabled and still
// runs "Press" on it; this one reports the enabled state from the item, lists "Press" once,
// ignores it while the button is disabled, and otherwise clicks the button (toggling a
// checkable one first). Name and description come from the item's Accessible properties.
class AccessibleButton : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit AccessibleButton(QQuickItem *button);

    // Installs the factory that gives the kit's buttons this interface (once per process).
    static void Install();
    // Whether `object` is one of the kit's buttons.
    [[nodiscard]] static bool IsKitButton(const QObject *object);

    [[nodiscard]] QAccessibleInterface *parent() const override;
    [[nodiscard]] QAccessibleInterface *child(int index) const override;
    [[nodiscard]] int childCount() const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override;
    [[nodiscard]] QWindow *window() const override;
    [[nodiscard]] QRect rect() const override;
    [[nodiscard]] QString text(QAccessible::Text t) const override;
    [[nodiscard]] QAccessible::Role role() const override;
    [[nodiscard]] QAccessible::State state() const override;
    [[nodiscard]] void *interface_cast(QAccessible::InterfaceType type) override;

    [[nodiscard]] QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    [[nodiscard]] QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    [[nodiscard]] QQuickItem *Item() const;
};

} // namespace Kit
