#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

// Qt Quick's own interface for its controls reads a disabled button as enabled and lets "Press"
// through while it is disabled, and Qt 6.4's buttons do not click on "Press" at all. The buttons
// therefore get an interface of ours, built on the public accessibility API only: the button is
// reached through its meta-object, and the QML attached objects (`Accessible`, `ToolTip`) are
// found among its QObject children, where QML puts them.

namespace Korvane::Kit {

namespace {

QObject *AttachedObject(const QObject *item, const char *attachedClassName)
{
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), attachedClassName) == 0) {
            return child;
        }
    }
    return nullptr;
}

QString AttachedText(const QObject *item, const char *attachedClassName, const char *property)
{
    const QObject *attached = AttachedObject(item, attachedClassName);
    return attached ? attached->property(property).toString() : QString();
}

QString AccessibleName(const QObject *button)
{
    return AttachedText(button, "QQuickAccessibleAttached", "name");
}

QString ToolTipText(const QObject *button)
{
    return AttachedText(button, "QQuickToolTipAttached", "text");
}

QString ButtonName(const QObject *button)
{
    if (QString name = AccessibleName(button); !name.isEmpty()) {
        return name;
    }
    if (QString toolTip = ToolTipText(button); !toolTip.isEmpty()) {
        return toolTip;
    }
    return button->property("text").toString();
}

QString ButtonDescription(const QObject *button)
{
    if (QString description = AttachedText(button, "QQuickAccessibleAttached", "description"); !description.isEmpty()) {
        return description;
    }
    QString toolTip = ToolTipText(button);
    return toolTip == ButtonName(button) ? QString() : toolTip;
}

bool IsCheckable(const QObject *button)
{
    return button->property("checkable").toBool();
}

bool IsChecked(const QObject *button)
{
    return button->property("checked").toBool();
}

// What a click with the pointer does, without the pointer (Qt 6.4's buttons have no click()):
// a checkable button changes its checked state (an exclusive one that is checked stays so) and
// emits `toggled`, then `clicked` is emitted once. The button may be gone once its handlers ran.
void Click(QQuickItem *button)
{
    const QPointer<QQuickItem> guard(button);
    if (IsCheckable(button) && !(button->property("autoExclusive").toBool() && IsChecked(button))) {
        const bool wasChecked = IsChecked(button);
        QMetaObject::invokeMethod(button, "toggle");
        if (guard && IsChecked(button) != wasChecked) {
            QMetaObject::invokeMethod(button, "toggled");
        }
        if (!guard) {
            return;
        }
    }
    QMetaObject::invokeMethod(button, "clicked");
}

void Announce(QObject *button, QAccessible::Event event)
{
    QAccessibleEvent accessibleEvent(button, event);
    QAccessible::updateAccessibility(&accessibleEvent);
}

void AnnounceState(QObject *button, void (*mark)(QAccessible::State &))
{
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

// Tells assistive tools when the enabled or checked state or the name of a button changes:
// Qt Quick does not announce the first two, and the name may follow the tool tip.
class ButtonWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit ButtonWatcher(QQuickItem *button)
        : m_button(button)
    {
        connect(button, &QQuickItem::enabledChanged, this, &ButtonWatcher::OnEnabledChanged);
        Watch(button, "checkedChanged()", "OnCheckedChanged()");
        Watch(button, "checkableChanged()", "OnCheckedChanged()");
        Watch(button, "textChanged()", "OnTextsChanged()");
        if (QObject *accessible = AttachedObject(button, "QQuickAccessibleAttached")) {
            Watch(accessible, "nameChanged()", "OnTextsChanged()");
            Watch(accessible, "descriptionChanged()", "OnTextsChanged()");
        }
        if (QObject *toolTip = AttachedObject(button, "QQuickToolTipAttached")) {
            Watch(toolTip, "textChanged()", "OnTextsChanged()");
        }
    }

private Q_SLOTS:
    void OnEnabledChanged()
    {
        AnnounceState(m_button, [](QAccessible::State &state) { state.disabled = true; });
    }

    void OnCheckedChanged()
    {
        AnnounceState(m_button, [](QAccessible::State &state) {
            state.checkable = true;
            state.checked = true;
        });
    }

    // Each text feeds both the name and the description.
    void OnTextsChanged()
    {
        Announce(m_button, QAccessible::NameChanged);
        Announce(m_button, QAccessible::DescriptionChanged);
    }

private:
    void Watch(QObject *sender, const char *signal, const char *slot)
    {
        const int signalIndex = sender->metaObject()->indexOfSignal(signal);
        if (signalIndex < 0) {
            return;
        }
        const int slotIndex = metaObject()->indexOfSlot(slot);
        Q_ASSERT(slotIndex >= 0);
        connect(sender, sender->metaObject()->method(signalIndex), this, metaObject()->method(slotIndex));
    }

    QQuickItem *m_button;
};

class ButtonAccessible final : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit ButtonAccessible(QQuickItem *button)
        : QAccessibleObject(button)
        , m_watcher(button)
    {
    }

    QWindow *window() const override
    {
        const QQuickItem *button = Button();
        return button ? button->window() : nullptr;
    }

    // The nearest ancestor item that has an interface of its own, or the window, as Qt Quick's
    // own interfaces see it, so that walking down from the window meets the button again.
    QAccessibleInterface *parent() const override
    {
        const QQuickItem *button = Button();
        if (!button) {
            return nullptr;
        }
        QQuickWindow *quickWindow = button->window();
        for (QQuickItem *ancestor = button->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
            if (quickWindow && ancestor == quickWindow->contentItem()) {
                break;
            }
            if (QAccessibleInterface *ancestorInterface = QAccessible::queryAccessibleInterface(ancestor)) {
                return ancestorInterface;
            }
        }
        return quickWindow ? QAccessible::queryAccessibleInterface(quickWindow) : nullptr;
    }

    // A button is a leaf: its label and icon are its name.
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text type) const override
    {
        const QQuickItem *button = Button();
        if (!button) {
            return {};
        }
        switch (type) {
        case QAccessible::Name:
            return ButtonName(button);
        case QAccessible::Description:
            return ButtonDescription(button);
        default:
            return {};
        }
    }

    // The role the control declares (a radio button, a menu item...) or that QML gave it;
    // otherwise a plain button, or a check box when it is checkable.
    QAccessible::Role role() const override
    {
        const QQuickItem *button = Button();
        if (!button) {
            return QAccessible::NoRole;
        }
        if (const QObject *accessible = AttachedObject(button, "QQuickAccessibleAttached")) {
            if (const auto declared = accessible->property("role").value<QAccessible::Role>(); declared != QAccessible::NoRole) {
                return declared;
            }
        }
        return IsCheckable(button) ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QQuickItem *button = Button();
        if (!button) {
            state.invalid = true;
            return state;
        }
        state.disabled = !button->isEnabled();

        const QQuickWindow *quickWindow = button->window();
        const QRect area = rect();
        if (!quickWindow || !quickWindow->isVisible() || !button->isVisible() || qFuzzyIsNull(button->opacity())
            || area.isEmpty()) {
            state.invisible = true;
        }
        if (quickWindow && !QRect(quickWindow->mapToGlobal(QPoint(0, 0)), quickWindow->size()).intersects(area)) {
            state.offscreen = true;
        }
        // A disabled control cannot take focus.
        state.focusable = button->activeFocusOnTab() && button->isEnabled();
        state.focused = button->hasActiveFocus();
        if (IsCheckable(button)) {
            state.checkable = true;
            state.checked = IsChecked(button);
        }
        return state;
    }

    // The button's area on the screen, in device-independent pixels.
    QRect rect() const override
    {
        const QQuickItem *button = Button();
        if (!button || !button->window()) {
            return {};
        }
        const QRect sceneArea = button->mapRectToScene(button->boundingRect()).toAlignedRect();
        return sceneArea.translated(button->window()->mapToGlobal(QPoint(0, 0)));
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface *>(this);
        }
        return nullptr;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        const QQuickItem *button = Button();
        if (!button) {
            return names;
        }
        if (IsCheckable(button)) {
            names.append(toggleAction());
        }
        names.append(pressAction());
        if (button->activeFocusOnTab()) {
            names.append(setFocusAction());
        }
        return names;
    }

    void doAction(const QString &actionName) override
    {
        QQuickItem *button = Button();
        if (!button || !button->isEnabled() || !button->isVisible()) {
            return;
        }
        if (actionName == pressAction() || (actionName == toggleAction() && IsCheckable(button))) {
            Click(button); // this interface may be gone afterwards
        } else if (actionName == setFocusAction() && button->activeFocusOnTab()) {
            button->forceActiveFocus(Qt::OtherFocusReason);
        }
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QQuickItem *Button() const { return static_cast<QQuickItem *>(object()); }

    ButtonWatcher m_watcher;
};

QAccessibleInterface *ButtonInterfaceFactory(const QString &, QObject *object)
{
    if (object && object->isQuickItemType() && object->inherits("QQuickAbstractButton")) {
        return new ButtonAccessible(static_cast<QQuickItem *>(object));
    }
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    // Factories installed later are asked first, so ours comes before Qt Quick's own.
    static const bool installed = [] {
        QAccessible::installFactory(&ButtonInterfaceFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace Korvane::Kit

#include "Accessibility.moc"
