#pragma once
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// A small, strict, streaming reader of XML 1.0: elements, attributes,
// character data, comments, CDATA sections and processing instructions. No
// document type declarations, so no entity expansion. Each start tag goes to
// the caller with its depth and attributes and is then forgotten, so that
// whatever a text holds, reading it takes memory for the names of the open
// elements and one element's attributes only.

class EXmlSyntax : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TXmlAttribute {
    std::string_view Name;
    std::string Value; // references replaced, attribute-value normalisation done
};
using TXmlAttributes = std::span<const TXmlAttribute>;

// The value of the attribute Name; nullptr when there is none.
const std::string* FindAttribute(TXmlAttributes attributes, std::string_view name);

// Depth 0 is the root element. Names and attributes live until the call returns.
using TXmlStartTag = std::function<void(std::size_t depth, std::string_view name, TXmlAttributes attributes)>;

// Reads Text (a leading UTF-8 byte-order mark allowed), calling OnStartTag for
// every start tag in document order. Throws EXmlSyntax ("Invalid XML at line
// N: ...") when the text is not well-formed: invalid UTF-8, control
// characters other than tab, CR and LF, literal or as references, document
// type declarations and entities other than the five predefined ones are
// refused. Elements nest at most 64 deep, with at most 64 attributes each.
void ReadXml(std::string_view text, const TXmlStartTag& onStartTag);

}
