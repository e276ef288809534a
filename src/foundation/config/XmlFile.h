#pragma once

#include <string>

class TiXmlDocument;

/// Loads an XML file that nobody vouches for. Answers what is wrong with it, or the empty text.
[[nodiscard]] std::string LoadXmlFile(const std::wstring& path, TiXmlDocument& document);
