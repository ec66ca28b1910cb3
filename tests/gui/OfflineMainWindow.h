#pragma once
// The real main window kept off the network and the desktop's services: no
// notification area, no secret store, no DHCP listener, scans and the
// settings window never started, notices dropped. Tests derive from it.
#include "gui/MainWindow.h"
#include "gui/SecretStore.h"
#include "net/DhcpThread.h"

#include <memory>

namespace corvane::test {

// A secret store that holds nothing and accepts every write.
class TNoSecrets final : public TSecretStore {
public:
    EResult Read(const std::string&, std::string&, std::string&) override { return EResult::NotFound; }
    EResult Write(const std::string&, const std::string&, std::string&) override { return EResult::Ok; }
};

class TOfflineMainWindow : public TfmCVNMain {
public:
    using TfmCVNMain::TfmCVNMain;
    void acSettingsExecute() override {}
    void StartFullScan(bool) override {}

protected:
    bool IsTrayAvailable() const override { return false; }
    std::unique_ptr<TDhcpThread> NewDhcpListener() override { return nullptr; }
    std::unique_ptr<TSecretStore> NewSecretStore() override { return std::make_unique<TNoSecrets>(); }
    void ShowNotice(const QString&) override {}
};

}
