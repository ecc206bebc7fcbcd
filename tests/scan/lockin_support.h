// The lock-in fixtures: a library with lock-in 0 configured as a 7265 on
// COM1, and a scripted instrument on a pseudo-terminal behind COM1.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board_test_support.h"
#include "platform/serial_port.h"
#include "scan/hardware/device_options.h"
#include "scan/interface/settings_exports.h"
#include "scan/lockin/lockin_link.h"
#include "scan/lockin/lockin_params.h"
#include "scan/lockin/lockin_sim.h"

class LockInTest : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    dl_UserID("Admin");
    ResetLockInLink();
    LiaSimReset();
    DbgLiaFlag = 0;
    OptionFlag = DefaultOptionFlag();
    OptionFlag.LockInComPort = 1;
    OptionFlag.TempCtrlOnCom = 0;
    OptionFlag.LockInModel = 7265;
    LockInModelFlag = 7265;
    LIAOptions = wint_SPMParamScanOptionType{};
    LIAParams = LIAParamBlock{};
  }
  void TearDown() override {
    ResetLockInLink();
    LiaSimReset();
    IntLiaFlag = 0;
    LockInModelFlag = 7265;
    vorlan::platform::ResetSerialPortDevices();
    BoardTest::TearDown();
  }

  // Sends a query the way the lock-in commands do and gives the reply.
  static std::string Query(int n, const char* word) {
    char reply[kLiaReplyMax + 1];
    if (lia_SendStr(n, word) != 0 || lia_SendStr(n, "\r\n") != 0) return "<send failed>";
    if (lia_ReceiveStr(n, reply, kLiaReplyMax) != 0) return "<no prompt>";
    return reply;
  }
  std::size_t Reported(const std::string& text) const { return ErrorLines(text).size(); }
};

// A scripted instrument on the master side of a pseudo-terminal: it collects
// the bytes it is sent and answers each CR LF terminated command from its
// script (commands missing from it get the default reply, or none).
class ScriptedPeer {
 public:
  ScriptedPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::grantpt(master_);
    ::unlockpt(master_);
    device_ = ::ptsname(master_);
  }
  ~ScriptedPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(master_);
  }
  void Answer(const std::string& command, const std::string& reply) { script_[command] = reply; }
  // Commands missing from the script get this reply.
  void AnswerOthers(const std::string& reply) {
    default_reply_ = reply;
    answer_all_ = true;
  }
  void ClearCommands() {
    std::lock_guard lock(mutex_);
    commands_.clear();
  }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  const std::string& device() const { return device_; }

 private:
  void Run() {
    std::string pending;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0 || (p.revents & POLLIN) == 0) continue;
      char buf[64];
      const ssize_t r = ::read(master_, buf, sizeof buf);
      if (r <= 0) continue;
      pending.append(buf, static_cast<std::size_t>(r));
      for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        const std::string command = pending.substr(0, end);
        pending.erase(0, end + 2);
        {
          std::lock_guard lock(mutex_);
          commands_.push_back(command);
        }
        const auto it = script_.find(command);
        const std::string* reply = it != script_.end() ? &it->second
                                   : answer_all_       ? &default_reply_
                                                       : nullptr;
        if (reply && ::write(master_, reply->data(), reply->size()) < 0) return;
      }
    }
  }

  int master_ = -1;
  std::string device_;
  std::map<std::string, std::string> script_;
  std::string default_reply_;
  bool answer_all_ = false;
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class PortLockInTest : public LockInTest {
 protected:
  void SetUp() override {
    LockInTest::SetUp();
    ASSERT_TRUE(vorlan::platform::SetSerialPortDevice(1, peer_.device()));
    LockInLink.readTimeoutMs = 300;
  }
  ScriptedPeer peer_;
};

class SimLockInTest : public LockInTest {
 protected:
  void SetUp() override {
    LockInTest::SetUp();
    IntLiaFlag = 1;
    ASSERT_EQ(OpenLockInAmp(), 1);
  }
};
