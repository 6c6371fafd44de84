/*
 * Stores a command's action and optional predicate, and signals can-execute changes only when
 * asked.
 */
#include "RelayCommand.h"

namespace Korvane::Kit {

RelayCommand::RelayCommand(std::function<void()> execute, std::function<bool()> canExecute, QObject *parent)
    : QObject(parent)
    , m_execute(std::move(execute))
    , m_canExecute(std::move(canExecute))
{
}

RelayCommand::~RelayCommand() = default;

void RelayCommand::Execute(const QVariant &)
{
    m_execute();
}

bool RelayCommand::CanExecute(const QVariant &) const
{
    // A missing predicate means always executable, and the parameter is never consulted.
    return !m_canExecute || m_canExecute();
}

void RelayCommand::RaiseCanExecuteChanged()
{
    Q_EMIT canExecuteChanged();
}

} // namespace Korvane::Kit
