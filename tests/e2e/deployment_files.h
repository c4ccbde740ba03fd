// The files of the Veltra deployment tool that record a deployed JRE: the preferences file's value
// escapes and the deployment registry, and the query the launcher makes of the registry.
#pragma once

#include <string>
#include <string_view>

namespace lumora::testing {

// The deployment registry that records `location` as the deployed JRE 9.4's folder.
inline std::string deploymentRegistry(std::string_view location) {
  std::string data;
  for (const char c : location) {
    data += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Registry>\n"
         "  <Key name=\"Machine\">\n"
         "    <Key name=\"INSTALL\">\n"
         "      <Key name=\"win\">\n"
         "        <Key name=\"javaruntime\">\n"
         "          <Key name=\"9.4\">\n"
         "            <Value name=\"location\" data=\"" +
         data +
         "\"/>\n"
         "          </Key>\n"
         "        </Key>\n"
         "      </Key>\n"
         "    </Key>\n"
         "  </Key>\n"
         "</Registry>\n";
}

// The properties format's escapes for a value: backslashes doubled, colons escaped.
inline std::string propertyValue(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    if (c == '\\' || c == ':') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

inline constexpr char kQuery[] =
    "/Registry/Key[@name='Machine']/Key[@name='INSTALL']/Key[@name='win']"
    "/Key[@name='javaruntime']/Key[@name='9.4']/Value[@name='location']";

}  // namespace lumora::testing
