#include "core/TextCompare.h"

#include "base/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace corvane;

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(CompareTextLogical, NaturalOrderWithoutRegardToCase)
{
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {
        {"item2", "item10", -1},
        {"ABC", "abc", 0},
        {"10", "9", 1},
        {"", "", 0},
        {"", "a", -1},
        {"a", "a1", -1},
        {"item10b", "item10a", 1},
        {"x9y", "x10", -1},
        {"192.168.1.9", "192.168.1.10", -1},
        {"00:1A:2B", "00:1a:2b", 0},
        // Digit runs far beyond 64 bits compare by value.
        {"id123456789012345678901234567890", "id123456789012345678901234567891", -1},
        {"id99999999999999999999999999999", "id100000000000000000000000000000", -1},
        // Equal values: the run with more leading zeros first, but only as the last word.
        {"a01", "a1", -1},
        {"a1", "a001", 1},
        {"a01b", "a1a", 1},
        {"a0", "a00", 1},
        // Letters outside ASCII by Unicode case folding, not byte by byte.
        {"\xC3\x89" "cole", "\xC3\xA9" "COLE", 0},          // École / éCOLE
        {"\xD0\x96\xD0\xA3\xD0\x9A", "\xD0\xB6\xD1\x83\xD0\xBA", 0}, // ЖУК / жук
        {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82", 0},          // ΣΣ / σς
        {"\xCE\xB1" "2", "\xCE\x91" "10", -1},                // α2 / Α10
        {"Z", "\xC3\xA9", -1},                                 // code point order between letters
        {"a b", "ab", -1},                                     // a blank before a letter
        {"file-1", "file1", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CompareTextLogical(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(Sign(CompareTextLogical(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(CompareTextLogical, IsAValidSortOrder)
{
    // Short texts over an alphabet that mixes digits, zeros, cases, non-ASCII
    // letters and an invalid byte, so that many pairs differ in only one way.
    const std::vector<std::string> alphabet = {"0", "1", "9", "a", "A", "b", "\xC3\xA9", "\xC3\x89", " ", "-", "\xFF"};
    std::mt19937 random(12345);
    std::vector<std::string> texts = {""};
    for (int n = 0; n < 150; ++n) {
        std::string s;
        const int length = static_cast<int>(random() % 6);
        for (int k = 0; k < length; ++k)
            s += alphabet[random() % alphabet.size()];
        texts.push_back(s);
    }
    const std::size_t n = texts.size();
    std::vector<std::vector<int>> cmp(n, std::vector<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            cmp[i][j] = Sign(CompareTextLogical(texts[i], texts[j]));
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            ASSERT_EQ(cmp[i][j], -cmp[j][i]) << texts[i] << " / " << texts[j];
            // Equal exactly when equal after case folding.
            ASSERT_EQ(cmp[i][j] == 0, Utf8FoldCase(texts[i]) == Utf8FoldCase(texts[j])) << texts[i] << " / " << texts[j];
            for (std::size_t k = 0; k < n; ++k) {
                if (cmp[i][j] <= 0 && cmp[j][k] <= 0) {
                    ASSERT_LE(cmp[i][k], 0) << texts[i] << " / " << texts[j] << " / " << texts[k];
                }
            }
        }
    }
    std::vector<std::string> sorted = texts;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return CompareTextLogical(a, b) < 0; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_LE(CompareTextLogical(sorted[i - 1], sorted[i]), 0);
}
