// The text rules of the settings summary's lines: accelerators removed, labels padded by the
// system's ANSI code page, the 255-character line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The longest summary line and the label length from which a setting line is dropped.
inline constexpr std::size_t kSummaryLineMax = 255;
inline constexpr std::size_t kSummaryLabelLimit = 251;

// Removes the four characters that begin at the first "(&" (a bracketed accelerator), else the
// first "&".
void RemoveAccelerator(std::u16string& text);
// The width a label (with its leading space) is padded to: 20 for code page 932; for 936, 24
// when the label has at most 6 characters, else 18; 24 for any other.
std::size_t SummaryLabelWidth(std::uint32_t code_page, std::size_t label_length);
// The setting line of a label and a value: " " + the label without its accelerator and its
// first ":", padded with spaces, a tab, ":" and the value without its accelerator, the value
// cut and ended by "..." when the line would exceed 255 characters. nullopt when the padded
// label with its tab has 251 characters or more.
std::optional<std::u16string> ComposeSummaryLine(std::u16string label, std::u16string value, std::uint32_t code_page);
// A line of text only: " " + the text without its accelerator.
std::u16string ComposeSummaryText(std::u16string text);
