/*
 * Tests TDeviceId, a device identification made of five texts and a data source. It covers the
 * text form, copying and emptiness, the display-name and host-name helpers, and TNetId's JSON
 * handling. That handling builds the recognition request body, reads recognition answers (marked
 * dsDemo) and classify answers (marked dsLive), and writes the stored JSON form. A last test reads
 * the service configuration from environment variables and creates and frees the global service.
 */
#include "net/DeviceId.h"
#include "net/NetId.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace corvane;

namespace {

// Every field is set, so each case states a whole identification.
TDeviceId Make(std::string kind, std::string brand, std::string model, std::string os, std::string typeName,
               TDataSource source)
{
    TDeviceId id;
    id.Kind = std::move(kind);
    id.Brand = std::move(brand);
    id.Model = std::move(model);
    id.OsName = std::move(os);
    id.TypeName = std::move(typeName);
    id.DataSource = source;
    return id;
}

TEST(DeviceId, TextFormsAndCopy)
{
    const TDeviceId full = Make("Phone", "Acme", "X1", "Android", "Smartphone", TDataSource::dsLive);
    EXPECT_EQ(full.ToString(), "Kind: Phone, Brand: Acme, Model: X1, OsName: Android, TypeName: Smartphone, "
                               "DataSource: dsLive, IsEmpty: False");
    // A default identification has empty texts, source dsDemo and IsEmpty True.
    EXPECT_EQ(TDeviceId{}.ToString(),
              "Kind: , Brand: , Model: , OsName: , TypeName: , DataSource: dsDemo, IsEmpty: True");
    EXPECT_EQ(DataSourceName(TDataSource::dsDisk), "dsDisk");
    EXPECT_EQ(DataSourceName(TDataSource::dsMemory), "dsMemory");

    TDeviceId copy = Make("old", "old", "old", "old", "old", TDataSource::dsDisk);
    // AssignTo overwrites every field, including the data source (dsDisk becomes dsLive), so the
    // copy compares equal.
    full.AssignTo(copy);
    EXPECT_EQ(copy, full);

    // Each text alone makes an identification non-empty.
    for (std::string TDeviceId::*field :
         {&TDeviceId::Kind, &TDeviceId::Brand, &TDeviceId::Model, &TDeviceId::OsName, &TDeviceId::TypeName}) {
        TDeviceId one;
        one.*field = "x";
        EXPECT_FALSE(one.IsEmpty());
    }
}

TEST(DeviceId, JoinNameParts)
{
    const struct {
        const char* TypeName;
        const char* Brand;
        const char* Model;
        const char* Joined;
    } cases[] = {
        {"Printer", "", "LX-300", "Printer \u2192 LX-300"},
        {"Printer", "Acme", "LX-300", "Printer \u2192 Acme \u2192 LX-300"},
        {"", "Acme", "", "Acme"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // Kind and OsName never take part.
        const TDeviceId id = Make("kind", c.Brand, c.Model, "os", c.TypeName, TDataSource::dsDemo);
        EXPECT_EQ(JoinNameParts(id), c.Joined) << c.TypeName << "|" << c.Brand << "|" << c.Model;
    }
}

TEST(DeviceId, ShortHostName)
{
    // The name is cut at its first dot. ".hidden" becomes empty, and "a." becomes "a".
    const std::pair<const char*, const char*> cases[] = {
        {"nas.office.example", "nas"}, {"nas", "nas"}, {"", ""}, {".hidden", ""}, {"a.", "a"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ShortHostName(name), expected) << name;
}

TEST(DeviceId, RequestBody)
{
    const THWAddr mac{{0x00, 0x1a, 0x2B, 0xc0, 0xff, 0x09}};
    // The MAC is written as twelve upper-case hex digits with no separators.
    EXPECT_EQ(TNetId::RecognitionRequestBody(mac, "nas"), R"({"mac":"001A2BC0FF09","hostname":"nas"})");
    EXPECT_EQ(TNetId::RecognitionRequestBody(mac, ""), R"({"mac":"001A2BC0FF09","hostname":""})");
    EXPECT_EQ(TNetId::RecognitionRequestBody(mac, "a\"b\\c\n\u00e9"),
              R"({"mac":"001A2BC0FF09","hostname":"a\"b\\c\n)" "\u00e9" R"("})");
    // A name that is no valid UTF-8 still makes a valid body.
    EXPECT_EQ(TNetId::RecognitionRequestBody(mac, "ab\xff"), R"({"mac":"001A2BC0FF09","hostname":"ab)"
                                                               "\xEF\xBF\xBD" R"("})");
}

// Answers of both endpoints: what is read, and the stored form of it.
TEST(DeviceId, AnswersAndStoredForm)
{
    // An empty Expected means the reader returns null. Stored is what DeviceIdToJson writes.
    struct TCase {
        const char* Body;
        bool Classify; // else the outside service's answer
        std::optional<TDeviceId> Expected;
        const char* Stored;
    };
    const auto demo = [](std::string k, std::string b, std::string m, std::string o, std::string t) {
        return Make(std::move(k), std::move(b), std::move(m), std::move(o), std::move(t), TDataSource::dsDemo);
    };
    const auto live = [](std::string k, std::string b, std::string m, std::string o, std::string t) {
        return Make(std::move(k), std::move(b), std::move(m), std::move(o), std::move(t), TDataSource::dsLive);
    };
    // The "mac" object is read only when "recognition" is missing. Both underscore and hyphen keys
    // are read, and the underscore one wins when both appear. Non-string values are dropped. A
    // recognition that is not an object gives an empty id, while a body without either key,
    // non-JSON or an empty body gives null. The stored form uses hyphen keys in type, brand,
    // model, os-name, type-name order and leaves out empty fields. Classify answers are read from
    // the top-level object; any other valid JSON gives an empty id, and broken JSON gives null.
    const TCase cases[] = {
        {R"({"recognition":{"type":"Phone","os_name":"Android"},"mac":{"type":"ignored"}})", false,
         demo("Phone", "", "", "Android", ""), R"({"type":"Phone","os-name":"Android"})"},
        {R"({"recognition":{"type_name":"Drucker","model":"M","brand":"\u00c4rger","type":"t","os_name":"o"}})",
         false, demo("t", "\u00c4rger", "M", "o", "Drucker"),
         "{\"type\":\"t\",\"brand\":\"\u00c4rger\",\"model\":\"M\",\"os-name\":\"o\",\"type-name\":\"Drucker\"}"},
        {R"({"recognition":{"brand":7,"model":"X1","type":null,"os-name":"Linux","type-name":"NAS"}})", false,
         demo("", "", "X1", "Linux", "NAS"), R"({"model":"X1","os-name":"Linux","type-name":"NAS"})"},
        {R"({"recognition":{"os_name":"Linux","os-name":"other","type_name":"a","type-name":"b"}})", false,
         demo("", "", "", "Linux", "a"), R"({"os-name":"Linux","type-name":"a"})"},
        {R"({"mac":{"type":"Router"}})", false, demo("Router", "", "", "", ""), R"({"type":"Router"})"},
        {R"({"recognition":{}})", false, demo("", "", "", "", ""), "{}"},
        {R"({"recognition":"a text"})", false, demo("", "", "", "", ""), "{}"},
        {R"({"status":"unknown"})", false, std::nullopt, nullptr},
        {R"(["recognition"])", false, std::nullopt, nullptr},
        {"<html>busy</html>", false, std::nullopt, nullptr},
        {"", false, std::nullopt, nullptr},
        {R"({"type":"Router","brand":"Acme","type_name":"Gateway"})", true, live("Router", "Acme", "", "", "Gateway"),
         R"({"type":"Router","brand":"Acme","type-name":"Gateway"})"},
        {R"("just a text")", true, live("", "", "", "", ""), "{}"},
        {R"({"type":)", true, std::nullopt, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Body);
        const std::unique_ptr<TDeviceId> id =
            c.Classify ? TNetId::ReadClassifyAnswer(c.Body) : TNetId::ReadRecognitionAnswer(c.Body);
        ASSERT_EQ(id != nullptr, c.Expected.has_value());
        if (!id)
            continue;
        EXPECT_EQ(*id, *c.Expected) << id->ToString();
        EXPECT_EQ(TNetId::DeviceIdToJson(*id), c.Stored);
    }
}

TEST(NetIdConfig, FromEnvironment)
{
    // These variables change the process environment and are removed again below.
    setenv("CORVANE_NETID_DEMO_URL", "https://demo.invalid:8443/v1/recognize", 1);
    setenv("CORVANE_NETID_CLASSIFY_URL", "https://api.invalid", 1);
    setenv("CORVANE_NETID_CAFILE", "/etc/corvane/ca.pem", 1);
    TNetIdConfig config = TNetIdConfig::FromEnvironment();
    EXPECT_EQ(config.DemoUrl, "https://demo.invalid:8443/v1/recognize");
    EXPECT_EQ(config.ClassifyUrl, "https://api.invalid");
    EXPECT_EQ(config.CaFile, "/etc/corvane/ca.pem");

    // The service created here takes its configuration from the same variables.
    CreateNetIdService(":memory:");
    ASSERT_NE(NetIdService(), nullptr);
    EXPECT_EQ(NetIdService()->Config().ClassifyUrl, "https://api.invalid");
    // After FreeNetIdService, the global accessor returns null.
    FreeNetIdService();
    EXPECT_EQ(NetIdService(), nullptr);

    for (const char* name : {"CORVANE_NETID_DEMO_URL", "CORVANE_NETID_CLASSIFY_URL", "CORVANE_NETID_CAFILE"})
        unsetenv(name);
    config = TNetIdConfig::FromEnvironment();
    // With the variables unset, every field is empty.
    EXPECT_TRUE(config.DemoUrl.empty() && config.ClassifyUrl.empty() && config.CaFile.empty());
}

}
