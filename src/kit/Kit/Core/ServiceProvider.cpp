#include "ServiceProvider.h"

namespace Korvane::Kit {

std::shared_ptr<ServiceProvider> ServiceCollection::BuildServiceProvider() const
{
    return std::shared_ptr<ServiceProvider>(new ServiceProvider(m_registrations));
}

ServiceProvider::ServiceProvider(std::vector<ServiceCollection::Registration> registrations)
{
    // A later registration of the same service replaces an earlier one.
    for (auto &registration : registrations) {
        m_registrations.insert_or_assign(registration.service, std::move(registration));
    }
}

std::shared_ptr<void> ServiceProvider::Resolve(std::type_index service, std::string_view name, bool required)
{
    const auto registration = m_registrations.find(service);
    if (registration == m_registrations.end()) {
        if (!required) {
            return nullptr;
        }
        throw ServiceResolutionError("No service for type '" + std::string(name) + "' has been registered.");
    }
    if (registration->second.lifetime == ServiceLifetime::Transient) {
        return registration->second.factory(*this);
    }
    if (const auto existing = m_singletons.find(service); existing != m_singletons.end()) {
        return existing->second;
    }
    // The factory may resolve further services, so the map is written only after it returns.
    auto instance = registration->second.factory(*this);
    m_singletons.emplace(service, instance);
    return instance;
}

} // namespace Korvane::Kit
