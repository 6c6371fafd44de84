/*
 * Holds the process's one application object in s_current and keeps its theme variant current. The
 * actual variant is recomputed whenever the requested variant changes or the system theme watcher
 * reports a change. A signal is emitted only when the result differs.
 */
#include "Application.h"

#include "ApplicationLifetime.h"
#include "DataTemplate.h"
#include "ResourceDictionary.h"
#include <Kit/Theme/Style.h>
#include <Kit/Theme/SystemThemeWatcher.h>

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>

namespace Korvane::Kit {

namespace {
Application *s_current = nullptr;
} // namespace

Application::Application()
{
    // Only one application object may exist at a time; Current returns it.
    Q_ASSERT(!s_current);
    s_current = this;
    // The watcher is a child of the application, so it is deleted along with it.
    connect(new SystemThemeWatcher(this), &SystemThemeWatcher::changed, this, &Application::UpdateActualThemeVariant);
    // Replaces the initial Light with the system's variant, since Default is requested at first.
    UpdateActualThemeVariant();
}

Application::~Application()
{
    // Windows and views go before the engine that made them.
    m_lifetime.reset();
    m_engine.reset();
    s_current = nullptr;
}

Application *Application::Current()
{
    return s_current;
}

Application::ThemeVariant Application::SystemThemeVariant()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so a window colour of lightness 40 gives Dark and 200 gives
    // Light.
    return window.lightness() < 128 ? ThemeVariant::Dark : ThemeVariant::Light;
}

void Application::SetResources(std::shared_ptr<ResourceDictionary> resources)
{
    // Setting the same pointer again emits nothing.
    if (m_resources == resources) {
        return;
    }
    m_resources = std::move(resources);
    Q_EMIT resourcesChanged();
}

void Application::SetApplicationLifetime(std::unique_ptr<IApplicationLifetime> lifetime)
{
    m_lifetime = std::move(lifetime);
}

void Application::SetEngine(std::unique_ptr<QQmlEngine> engine)
{
    m_engine = std::move(engine);
}

void Application::SetRequestedThemeVariant(ThemeVariant variant)
{
    if (m_requestedThemeVariant == variant) {
        return;
    }
    m_requestedThemeVariant = variant;
    Q_EMIT requestedThemeVariantChanged();
    // With Default requested this picks the system variant, so the actual variant may stay the
    // same and emit nothing.
    UpdateActualThemeVariant();
}

void Application::UpdateActualThemeVariant()
{
    const ThemeVariant actual =
        m_requestedThemeVariant == ThemeVariant::Default ? SystemThemeVariant() : m_requestedThemeVariant;
    if (m_actualThemeVariant != actual) {
        m_actualThemeVariant = actual;
        Q_EMIT actualThemeVariantChanged();
    }
}

} // namespace Korvane::Kit
