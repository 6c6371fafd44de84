/*
 * Builds the shared resource dictionary, whose one entry is a path geometry parsed from its key's
 * path data only when that entry is first needed.
 */
#include "Resources.h"

#include <Kit/Drawing/PathGeometry.h>
#include <Kit/App/ResourceDictionary.h>

namespace Korvane::Client::Views {

std::shared_ptr<Kit::ResourceDictionary> CreateResources()
{
    auto resources = std::make_shared<Kit::ResourceDictionary>();
    resources->AddDeferred(TextAlignRightRegularKey.toString(), [](Kit::ResourceDictionary &owner) {
        auto geometry = Kit::PathGeometry::Parse(TextAlignRightRegularData.toString(), &owner);
        Q_ASSERT_X(geometry, "Views::CreateResources", "text_align_right_regular is not valid path data");
        // The unique_ptr gives up the geometry, so the QVariant carries the raw pointer.
        return QVariant::fromValue(geometry.release());
    });
    return resources;
}

} // namespace Korvane::Client::Views
