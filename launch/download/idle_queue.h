// The scene list that orders the idle-time download: the files the game
// loads first, in the order it loads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The scene list of the resource root: "data/system/AdvLoadSceneObjects_t.txt"
// when it exists, else "data/xml/AdvLoadSceneObjects_t.txt" when that
// exists; empty when neither does.
std::wstring FindSceneList(const std::wstring& root);

// The canonical paths of the list's "file" fields, in order. A line holding
// "rem " is a comment; lines without a "file" field name nothing.
std::vector<std::wstring> ParseSceneList(std::string_view text);

}  // namespace lumora
