// SHA-256 against the standard's examples, whole and in pieces of any size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/sha256.h"

namespace {

const uint8_t *bytes_of(const std::string &text) { return reinterpret_cast<const uint8_t *>(text.data()); }

TEST(Sha256, GivesTheStandardDigests) {
    const struct {
        std::string message;
        const char *digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the padding's length no longer fits the block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sha256_hex(bytes_of(c.message), c.message.size()), c.digest) << c.message.size();
        // The same bytes in pieces that straddle the 64-byte blocks.
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{65}, size_t{4096}}) {
            Sha256 hash;
            for (size_t at = 0; at < c.message.size(); at += piece) {
                hash.add(bytes_of(c.message) + at, std::min(piece, c.message.size() - at));
            }
            EXPECT_EQ(hex_digest(hash.finish()), c.digest) << c.message.size() << " in pieces of " << piece;
        }
    }
}

// Every length around the padding's edges (55, 56, 63, 64 bytes): a
// digest of a message one byte longer always differs, and the pieces
// agree with the whole.
TEST(Sha256, LengthsAroundABlockAgreeInPieces) {
    std::vector<uint8_t> message;
    std::string previous;
    for (int n = 0; n <= 130; ++n) {
        const std::string whole = sha256_hex(message.data(), message.size());
        Sha256 hash;
        for (size_t at = 0; at < message.size(); at += 3) hash.add(message.data() + at, std::min<size_t>(3, message.size() - at));
        EXPECT_EQ(hex_digest(hash.finish()), whole) << n;
        EXPECT_NE(whole, previous) << n;
        previous = whole;
        message.push_back(uint8_t(n * 37));
    }
}

}  // namespace
