// The files that make Corvane a desktop application pass the desktop's own validators.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>

#include "kit/foundation/Files.hpp"

namespace corvane {
namespace {

// The files are read from the data folder of the source tree.
const std::filesystem::path kData = std::filesystem::path(CORVANE_SOURCE_DIR) / "data";

struct Run {
    int status;
    QString output;
};

// Merges stdout into stderr so a failure prints the validator's own messages. A process that does
// not finish within 60 seconds, or one that crashes, counts as status -1.
Run run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60'000)) return {-1, "did not finish"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

TEST(InstallFiles, MetainfoPassesAppstreamValidation) {
    const auto result = run("appstreamcli", {"validate", "--no-net", "--pedantic",
                                             QString::fromStdString((kData / "com.halvenor.corvane.metainfo.xml").string())});
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
}

TEST(InstallFiles, DesktopEntryHandlesCorvaneURLs) {
    const auto entry = (kData / "corvane.desktop").string();
    const auto result = run("desktop-file-validate", {QString::fromStdString(entry)});
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    // Apart from the exit status, any "error" in the merged output fails the test.
    EXPECT_FALSE(result.output.contains("error")) << result.output.toStdString();
    const auto text = files::readAll(entry).value_or("");
    // Each key is looked for as a whole line, with newlines on both sides, so a longer value or
    // key cannot match.
    EXPECT_NE(text.find("\nMimeType=x-scheme-handler/corvane;\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=corvane-studio %u\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=corvane\n"), std::string::npos);
}

TEST(InstallFiles, IconIsAnSVGDocument) {
    const auto svg = files::readAll(kData / "corvane.svg").value_or("");
    // rfind starting at position 0 can only match at the start, so the file must begin with "<svg
    // ".
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_NE(svg.find("viewBox=\"0 0 128 128\""), std::string::npos);
}

}  // namespace
}  // namespace corvane
