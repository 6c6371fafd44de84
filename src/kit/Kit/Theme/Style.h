#pragma once

namespace Korvane::Kit {

// One entry of an application's style list (see Application::Styles).
class IStyle
{
public:
    virtual ~IStyle() = default;
};

} // namespace Korvane::Kit
