#pragma once

class QObject;
class QQuickItem;

namespace Korvane::Kit {

// Turns a non-visual object, such as a view model, into the view that shows it.
class IDataTemplate
{
public:
    virtual ~IDataTemplate() = default;

    // Whether this template shows `data`.
    [[nodiscard]] virtual bool Match(const QObject *data) const = 0;
    // A new view for `data` (owned by the caller), or null for null.
    [[nodiscard]] virtual QQuickItem *Build(const QObject *data) const = 0;
};

} // namespace Korvane::Kit
