#pragma once

#include <QLocale>
#include <QMetaType>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace Korvane::Kit {

// Raised by operations a type does not support, such as converting back with a one-way converter.
class NotImplementedError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Turns a source value into the value a view shows, and back.
class IValueConverter
{
public:
    virtual ~IValueConverter() = default;

    [[nodiscard]] virtual QVariant Convert(const QVariant &value, QMetaType targetType = {},
                                           const QVariant &parameter = {}, const QLocale &culture = {}) const = 0;
    [[nodiscard]] virtual QVariant ConvertBack(const QVariant &value, QMetaType targetType = {},
                                               const QVariant &parameter = {}, const QLocale &culture = {}) const = 0;
};

// A one-way converter made from a function of the value; the target type, the parameter and the
// culture are ignored. ConvertBack throws NotImplementedError.
class FuncValueConverter final : public IValueConverter
{
public:
    using Function = std::function<QVariant(const QVariant &value)>;

    explicit FuncValueConverter(Function convert)
        : m_convert(std::move(convert))
    {
    }

    [[nodiscard]] QVariant Convert(const QVariant &value, QMetaType = {}, const QVariant & = {},
                                   const QLocale & = {}) const override
    {
        return m_convert(value);
    }
    [[nodiscard]] QVariant ConvertBack(const QVariant &, QMetaType = {}, const QVariant & = {},
                                       const QLocale & = {}) const override
    {
        throw NotImplementedError("FuncValueConverter converts one way only");
    }

private:
    Function m_convert;
};

} // namespace Korvane::Kit
