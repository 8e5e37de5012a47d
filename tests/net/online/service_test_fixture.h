// What the online service tests share: a fake service host on 127.0.0.1 (a port the system
// picks) that accepts one connection, reads the game's frames and writes raw bytes back, an
// RSA key pair whose public half the login encrypts with, and a temporary data and write folder.
#pragma once

#include "foundation/base64.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "net/online/room_config.h"
#include "net/online/service_client.h"
#include "platform/net/socket.h"
#include "tests/temp_folder.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace service_test {

namespace sock = qz::platform;

class FakeService {
public:
    FakeService() {
        listener_ = sock::OpenSocket(sock::SocketKind::Stream);
        if (listener_ != sock::kNoSocket && sock::BindSocket(listener_, 0x7F000001u, 0) &&
            sock::ListenOn(listener_, 2)) {
            port = sock::BoundPort(listener_);
        }
    }
    ~FakeService() {
        sock::CloseSocket(peer_);
        sock::CloseSocket(listener_);
    }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Takes the connection the game made (it is made before Connect returns).
    bool Accept() {
        sock::SocketAddress from;
        for (int i = 0; i < 200 && peer_ == sock::kNoSocket; ++i) {
            sock::SetNonBlocking(listener_);
            peer_ = sock::AcceptPeer(listener_, from);
            if (peer_ == sock::kNoSocket) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return peer_ != sock::kNoSocket && sock::SetNonBlocking(peer_);
    }

    void Write(const std::string& bytes) {
        size_t done = 0;
        for (int i = 0; i < 400 && done < bytes.size(); ++i) {
            const int64_t sent = sock::SendBytes(peer_, bytes.data() + done, bytes.size() - done);
            if (sent > 0) {
                done += static_cast<size_t>(sent);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    // Every byte that arrived within about `milliseconds`.
    std::string ReadAvailable(int milliseconds = 200) {
        std::string bytes;
        char buffer[4096];
        for (int waited = 0; waited < milliseconds; waited += 5) {
            int64_t got = 0;
            while ((got = sock::ReceiveBytes(peer_, buffer, sizeof buffer)) > 0) {
                bytes.append(buffer, static_cast<size_t>(got));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return bytes;
    }

    // The texts of whole frames ("PRAV", length, text), in order; a bad frame fails the test.
    std::vector<std::string> ReadFrames(int milliseconds = 200) {
        pending_ += ReadAvailable(milliseconds);
        std::vector<std::string> frames;
        while (pending_.size() >= 8) {
            EXPECT_EQ(pending_.substr(0, 4), "PRAV");
            const uint32_t length = static_cast<uint8_t>(pending_[4]) |
                                    static_cast<uint8_t>(pending_[5]) << 8 |
                                    static_cast<uint8_t>(pending_[6]) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(pending_[7])) << 24;
            if (pending_.size() < 8 + length) {
                break;
            }
            frames.push_back(pending_.substr(8, length));
            pending_.erase(0, 8 + length);
        }
        return frames;
    }

    void ClosePeer() {
        sock::CloseSocket(peer_);
        peer_ = sock::kNoSocket;
    }

    uint16_t port = 0;

private:
    sock::SocketHandle listener_ = sock::kNoSocket;
    sock::SocketHandle peer_ = sock::kNoSocket;
    std::string pending_;
};

// The value of an attribute in a request text (empty when absent).
inline std::string AttributeOf(const std::string& frame, const std::string& name) {
    const std::string mark = " " + name + "=\"";
    const size_t at = frame.find(mark);
    if (at == std::string::npos) {
        return {};
    }
    const size_t from = at + mark.size();
    return frame.substr(from, frame.find('"', from) - from);
}

// An RSA key pair; its public half as the service hands it out.
class KeyPair {
public:
    KeyPair() { key_ = EVP_RSA_gen(1024); }
    ~KeyPair() { EVP_PKEY_free(key_); }
    KeyPair(const KeyPair&) = delete;
    KeyPair& operator=(const KeyPair&) = delete;

    qzSharedString PublicXml() const {
        BIGNUM* n = nullptr;
        BIGNUM* e = nullptr;
        EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &e);
        std::vector<uint8_t> nBytes(static_cast<size_t>(BN_num_bytes(n)));
        std::vector<uint8_t> eBytes(static_cast<size_t>(BN_num_bytes(e)));
        BN_bn2bin(n, nBytes.data());
        BN_bn2bin(e, eBytes.data());
        BN_free(n);
        BN_free(e);
        qzSharedString xml(u"<RSAKeyValue><Modulus>");
        xml.Append(Base64Encode(nBytes.data(), static_cast<int32_t>(nBytes.size())));
        xml.Append(qzSharedString(u"</Modulus><Exponent>"));
        xml.Append(Base64Encode(eBytes.data(), static_cast<int32_t>(eBytes.size())));
        xml.Append(qzSharedString(u"</Exponent></RSAKeyValue>"));
        return xml;
    }

    // The plain text of a base64 block; "<undecryptable>" when it does not decrypt.
    std::string Decrypt(const std::string& base64, size_t* blockSize = nullptr) const {
        const std::vector<uint8_t> block = Base64Decode(qzSharedString::FromNarrow(base64.c_str()));
        if (blockSize != nullptr) {
            *blockSize = block.size();
        }
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key_, nullptr);
        size_t length = 0;
        std::string plain = "<undecryptable>";
        if (context != nullptr && EVP_PKEY_decrypt_init(context) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_decrypt(context, nullptr, &length, block.data(), block.size()) > 0) {
            std::vector<unsigned char> out(length);
            if (EVP_PKEY_decrypt(context, out.data(), &length, block.data(), block.size()) > 0) {
                plain.assign(reinterpret_cast<const char*>(out.data()), length);
            }
        }
        EVP_PKEY_CTX_free(context);
        return plain;
    }

private:
    EVP_PKEY* key_ = nullptr;
};

// A temporary data folder (mounted) that is also the write folder; the online session and its
// clients are released after each test.
class OnlineTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        source_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
        MountFileSystem(source_.get(), true);
    }
    void TearDown() override {
        ReleaseRoomConfig();
        CurrentConfigFile() = u"Config.cfg";
        UnmountFileSystem(source_.get());
        TempFolderTest::TearDown();
    }

    // Writes a file under its engine path (backslashes become folders).
    void WriteDataFile(std::string enginePath, const std::string& text) {
        for (char& c : enginePath) {
            if (c == '\\') {
                c = '/';
            }
        }
        WriteHostFile(folder_ / enginePath, text);
    }

private:
    std::unique_ptr<qzDirectoryFS> source_;
};

}  // namespace service_test
