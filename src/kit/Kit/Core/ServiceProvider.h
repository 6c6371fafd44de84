#pragma once

#include "TypeName.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace Korvane::Kit {

// An implementation lists the services its constructor takes, in parameter order:
//
//     class MainViewViewModel {
//     public:
//         using Dependencies = Kit::Inject<IDownloadService>;
//         explicit MainViewViewModel(std::shared_ptr<IDownloadService> service);
//     };
//
// A type without `Dependencies` is built with its parameterless constructor.
template <typename... Services>
struct Inject {};

enum class ServiceLifetime {
    Singleton, // one instance per provider, made at its first resolution
    Transient, // a new instance at every resolution
};

// Raised when a required service cannot be provided.
class ServiceResolutionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ServiceProvider;

// The registrations from which a ServiceProvider is built.
class ServiceCollection
{
public:
    template <typename Service, typename Implementation = Service>
    ServiceCollection &AddSingleton()
    {
        return Add<Service, Implementation>(ServiceLifetime::Singleton);
    }

    template <typename Service, typename Implementation = Service>
    ServiceCollection &AddTransient()
    {
        return Add<Service, Implementation>(ServiceLifetime::Transient);
    }

    // An instance made beforehand, handed out as the singleton.
    template <typename Service>
    ServiceCollection &AddSingleton(std::shared_ptr<Service> instance)
    {
        m_registrations.push_back({typeid(Service), ServiceLifetime::Singleton,
                                   [instance = std::move(instance)](ServiceProvider &) -> std::shared_ptr<void> {
                                       return instance;
                                   }});
        return *this;
    }

    // Nothing is validated here: a registration that cannot be satisfied shows when it is resolved.
    [[nodiscard]] std::shared_ptr<ServiceProvider> BuildServiceProvider() const;

private:
    friend class ServiceProvider;

    using Factory = std::function<std::shared_ptr<void>(ServiceProvider &)>;
    struct Registration {
        std::type_index service;
        ServiceLifetime lifetime;
        Factory factory;
    };

    template <typename Service, typename Implementation>
    ServiceCollection &Add(ServiceLifetime lifetime);

    std::vector<Registration> m_registrations;
};

class ServiceProvider
{
public:
    // The service, or null when it is not registered.
    template <typename Service>
    std::shared_ptr<Service> GetService()
    {
        return std::static_pointer_cast<Service>(Resolve(typeid(Service), TypeName<Service>(), false));
    }

    // The service; throws ServiceResolutionError naming the type when it is not registered.
    template <typename Service>
    std::shared_ptr<Service> GetRequiredService()
    {
        return std::static_pointer_cast<Service>(Resolve(typeid(Service), TypeName<Service>(), true));
    }

private:
    friend class ServiceCollection;
    explicit ServiceProvider(std::vector<ServiceCollection::Registration> registrations);

    std::shared_ptr<void> Resolve(std::type_index service, std::string_view name, bool required);

    std::unordered_map<std::type_index, ServiceCollection::Registration> m_registrations;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_singletons;
};

namespace Detail {

template <typename T>
struct DependenciesOf {
    using Type = Inject<>;
};
template <typename T>
    requires requires { typename T::Dependencies; }
struct DependenciesOf<T> {
    using Type = typename T::Dependencies;
};

template <typename Implementation, typename... Services>
std::shared_ptr<Implementation> Construct(ServiceProvider &provider, Inject<Services...>)
{
    return std::make_shared<Implementation>(provider.GetRequiredService<Services>()...);
}

} // namespace Detail

template <typename Service, typename Implementation>
ServiceCollection &ServiceCollection::Add(ServiceLifetime lifetime)
{
    static_assert(std::is_base_of_v<Service, Implementation>, "the implementation must derive from the service");
    Factory factory = [](ServiceProvider &provider) -> std::shared_ptr<void> {
        std::shared_ptr<Service> instance = Detail::Construct<Implementation>(
            provider, typename Detail::DependenciesOf<Implementation>::Type{});
        return instance;
    };
    m_registrations.push_back({typeid(Service), lifetime, std::move(factory)});
    return *this;
}

} // namespace Korvane::Kit
