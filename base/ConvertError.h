#pragma once
#include <stdexcept>
#include <string>

namespace corvane {

// A text that could not be turned into the value it should stand for.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

}
