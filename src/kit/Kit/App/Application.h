#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace Korvane::Kit {

class IApplicationLifetime;
class IDataTemplate;
class IStyle;
class ResourceDictionary;

// The base of a program's application object. QML reaches the one instance as the singleton
// `Application` (see ApplicationSingleton.h). The AppBuilder makes the one instance, gives it a
// lifetime, then calls Initialize and, after its own set-up steps, OnFrameworkInitializationCompleted.
class Application : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ThemeVariant requestedThemeVariant READ RequestedThemeVariant WRITE SetRequestedThemeVariant NOTIFY requestedThemeVariantChanged)
    Q_PROPERTY(ThemeVariant actualThemeVariant READ ActualThemeVariant NOTIFY actualThemeVariantChanged)
    Q_MOC_INCLUDE("ResourceDictionary.h")
    Q_PROPERTY(Korvane::Kit::ResourceDictionary *resources READ ResourcesObject NOTIFY resourcesChanged)

public:
    // "Default" follows the system; the other two are taken as they are.
    enum class ThemeVariant { Default, Light, Dark };
    Q_ENUM(ThemeVariant)

    Application();
    ~Application() override;

    // The application object of this process, or null before it exists and after it is gone.
    [[nodiscard]] static Application *Current();

    virtual void Initialize() {}
    virtual void OnFrameworkInitializationCompleted() {}

    [[nodiscard]] IApplicationLifetime *ApplicationLifetime() const { return m_lifetime.get(); }
    void SetApplicationLifetime(std::unique_ptr<IApplicationLifetime> lifetime);

    // The QML engine every view of the application is created with.
    [[nodiscard]] QQmlEngine *Engine() const { return m_engine.get(); }
    void SetEngine(std::unique_ptr<QQmlEngine> engine);

    [[nodiscard]] ThemeVariant RequestedThemeVariant() const { return m_requestedThemeVariant; }
    void SetRequestedThemeVariant(ThemeVariant variant);
    // Light or Dark: the requested variant, or the system's when Default is requested.
    [[nodiscard]] ThemeVariant ActualThemeVariant() const { return m_actualThemeVariant; }
    // Light or Dark, after the lightness of the system palette's window colour.
    [[nodiscard]] static ThemeVariant SystemThemeVariant();

    // The templates that turn non-visual objects (view models) into views, first match wins.
    [[nodiscard]] std::vector<std::shared_ptr<IDataTemplate>> &DataTemplates() { return m_dataTemplates; }
    // The application-wide resources; null until the application sets them.
    [[nodiscard]] const std::shared_ptr<ResourceDictionary> &Resources() const { return m_resources; }
    void SetResources(std::shared_ptr<ResourceDictionary> resources);
    // The application's style sets, such as the kit's ModernTheme.
    [[nodiscard]] std::vector<std::shared_ptr<IStyle>> &Styles() { return m_styles; }

Q_SIGNALS:
    void requestedThemeVariantChanged();
    void actualThemeVariantChanged();
    void resourcesChanged();

private:
    void UpdateActualThemeVariant();
    [[nodiscard]] ResourceDictionary *ResourcesObject() const { return m_resources.get(); }

    // Declared before the lifetime so that the windows it holds go first.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<IApplicationLifetime> m_lifetime;
    std::vector<std::shared_ptr<IDataTemplate>> m_dataTemplates;
    std::shared_ptr<ResourceDictionary> m_resources;
    std::vector<std::shared_ptr<IStyle>> m_styles;
    ThemeVariant m_requestedThemeVariant = ThemeVariant::Default;
    ThemeVariant m_actualThemeVariant = ThemeVariant::Light;
};

} // namespace Korvane::Kit
