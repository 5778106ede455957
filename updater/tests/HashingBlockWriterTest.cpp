#include "updater/core/HashingBlockWriter.h"

#include "platform/core/Error.h"

#include <QByteArray>
#include <atomic>
#include <gtest/gtest.h>

using updater::HashingBlockWriter;

namespace {

QByteArray pattern(qsizetype n) {
    QByteArray data(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

platform::signature::Digest digestOf(const QByteArray& data) {
    platform::signature::Blake2b512 hash;
    hash.update(data.constData(), static_cast<std::size_t>(data.size()));
    return hash.final();
}

TEST(HashingBlockWriterTest, WritesEveryByteInOrderInFullBlocksAndHashesThem) {
    // body size, piece size, block size, blocks: pieces smaller and larger than a block, a body
    // that ends inside a block, an empty body, and only two blocks so the hash must keep up.
    struct Case {
        qsizetype body, piece;
        std::size_t block, blocks;
    };
    for (const Case c : {Case{100000, 4096, 16384, 8}, Case{100000, 50000, 4096, 2}, Case{65536, 1, 1024, 3},
                         Case{0, 4096, 1024, 8}, Case{1 << 20, 4096, 1 << 16, 2}}) {
        SCOPED_TRACE(testing::Message() << c.body << "/" << c.piece << "/" << c.block << "/" << c.blocks);
        const QByteArray body = pattern(c.body);
        for (const bool hash : {true, false}) {
            QByteArray written;
            std::vector<std::size_t> sizes;
            HashingBlockWriter writer(
                [&](const char* data, std::size_t size) {
                    written.append(data, static_cast<qsizetype>(size));
                    sizes.push_back(size);
                },
                hash, c.block, c.blocks);
            for (qsizetype at = 0; at < body.size(); at += c.piece)
                writer.append(body.constData() + at,
                              static_cast<std::size_t>(std::min(c.piece, body.size() - at)));
            const auto digest = writer.finish();
            EXPECT_EQ(written, body);
            for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
                EXPECT_EQ(sizes[i], c.block); // only the last block may be short
            EXPECT_EQ(digest.has_value(), hash);
            if (digest) {
                EXPECT_EQ(*digest, digestOf(body));
            }
        }
    }
}

TEST(HashingBlockWriterTest, FailedWriteEndsWithoutHangingTheHashThread) {
    int writes = 0;
    {
        HashingBlockWriter writer(
            [&](const char*, std::size_t) {
                if (++writes == 3)
                    throw platform::Error(QStringLiteral("Kein Platz mehr"));
            },
            true, 1024, 2);
        const QByteArray body = pattern(10000);
        EXPECT_THROW(writer.append(body.constData(), static_cast<std::size_t>(body.size())), platform::Error);
    } // the destructor stops the hash thread
    EXPECT_EQ(writes, 3);
}

TEST(HashingBlockWriterTest, FailedWriteOnItsThreadReachesTheCallerAndNothingIsWrittenAfterIt) {
    // body size, block size, blocks, failing write: the failure of a write on the writing thread
    // comes back from append() or, for the last blocks, from finish(), never as a digest; a
    // long body does not run on to its end, and no later block is written.
    struct Case {
        qsizetype body;
        std::size_t block, blocks;
        int failingWrite;
    };
    for (const Case c : {Case{1 << 20, 1024, 8, 1}, Case{2560, 1024, 8, 3}, Case{3072, 1024, 8, 3},
                         Case{100000, 4096, 2, 5}}) {
        for (const bool hash : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.body << "/" << c.block << "/" << c.blocks << "/"
                                            << c.failingWrite << (hash ? " hashed" : " plain"));
            std::atomic<int> writes = 0;
            QString failure;
            std::optional<platform::signature::Digest> digest;
            const QByteArray body = pattern(c.body);
            {
                HashingBlockWriter writer(
                    [&](const char*, std::size_t) {
                        if (++writes == c.failingWrite)
                            throw platform::Error(QStringLiteral("Kein Platz mehr"));
                    },
                    hash, c.block, c.blocks);
                try {
                    for (qsizetype at = 0; at < body.size(); at += 1000)
                        writer.append(body.constData() + at,
                                      static_cast<std::size_t>(std::min<qsizetype>(1000, body.size() - at)));
                    digest = writer.finish();
                } catch (const platform::Error& e) {
                    failure = e.message();
                }
            }
            EXPECT_EQ(failure, QStringLiteral("Kein Platz mehr"));
            EXPECT_FALSE(digest.has_value());
            EXPECT_EQ(writes.load(), c.failingWrite);
        }
    }
}

} // namespace
