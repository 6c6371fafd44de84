/*
 * Reads a type's name at compile time out of the compiler's own function signature string.
 */
#pragma once

#include <string_view>

namespace Korvane::Kit {

// The readable, namespace-qualified name of a type, e.g. "Korvane::Kit::ServiceProvider".
template <typename T>
constexpr std::string_view TypeName()
{
#if defined(__clang__) || defined(__GNUC__)
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    // GCC and Clang write the argument as "T = name", which ends at ';' or ']'.
    constexpr std::string_view marker = "T = ";
    constexpr auto begin = signature.find(marker) + marker.size();
    constexpr auto end = signature.find_first_of(";]", begin);
    return signature.substr(begin, end - begin);
#elif defined(_MSC_VER)
    constexpr std::string_view signature = __FUNCSIG__;
    constexpr std::string_view marker = "TypeName<";
    auto begin = signature.find(marker) + marker.size();
    // MSVC puts class, struct or enum before the name, and each of these is dropped.
    for (std::string_view prefix : {"class ", "struct ", "enum "}) {
        if (signature.substr(begin, prefix.size()) == prefix) {
            begin += prefix.size();
        }
    }
    // The name ends where the template's closing bracket meets the parameter list.
    const auto end = signature.rfind(">(");
    return signature.substr(begin, end - begin);
#else
    return "unknown type";
#endif
}

} // namespace Korvane::Kit
