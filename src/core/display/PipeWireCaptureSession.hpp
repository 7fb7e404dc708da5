#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/display/BgraImage.hpp"
#include "core/display/CaptureSource.hpp"
#include "core/display/FrameScaler.hpp"
#include "core/display/JpegEncoder.hpp"
#include "core/display/PixelOrder.hpp"
#include "core/display/ScreenCastPortal.hpp"
#include "core/models/WirelessDisplayConfig.hpp"

struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;
struct pw_buffer;
struct spa_pod;

namespace corvane {

// Receives one PipeWire video node (the stream a ScreenCast portal hands out) as raw
// frames in shared memory and turns them into JPEG frames. A frame is encoded only when
// the compositor sends a new buffer, so a still desktop costs next to nothing; frames
// are paced at the configured rate. Runs its own PipeWire loop on the capture thread.
class PipeWireCaptureSession : public CaptureSource {
public:
    // Connects over `pipeWireFD` (taken over) to `nodeID` and waits until the stream has
    // agreed on a format. `portal` (may be null) is closed when the session ends.
    // Throws WirelessDisplayError::pipeWireUnreachable.
    PipeWireCaptureSession(const WirelessDisplayConfig& config, int pipeWireFD, std::uint32_t nodeID,
                           std::unique_ptr<ScreenCastPortal> portal,
                           std::chrono::steady_clock::duration setupTimeout = std::chrono::seconds(10));
    ~PipeWireCaptureSession() override;

    WirelessDisplayCaptureMode mode() const override { return WirelessDisplayCaptureMode::portal; }
    // Ends with sharingStopped when the node goes away, the stream fails or the desktop closes the session.
    End run(CaptureRunControl& control, const FrameSink& sink) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Hooks;

    void onFormat(const spa_pod* format);
    void onProcess();
    void onStateChanged(int state, const char* error);
    // Scales the frame, encodes it from its pixel order and hands it on.
    void deliver(const BgraImage& frame);
    void iterate(Clock::duration timeout);
    // Gives a kept buffer back to the node.
    void releaseHeldBuffer();
    // Ends the stream, the connection and the portal session; safe to call twice.
    void release();

    WirelessDisplayConfig config_;
    std::unique_ptr<ScreenCastPortal> portal_;
    std::uint32_t nodeID_ = 0;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::unique_ptr<Hooks> hooks_;
    bool formatReady_ = false;
    bool ended_ = false;
    std::string failure_;
    PixelOrder order_ = PixelOrder::bgrx;
    int width_ = 0;
    int height_ = 0;
    // Pacing: a buffer that comes before its tick is kept (not copied) and sent at the tick.
    const FrameSink* sink_ = nullptr;
    CaptureRunControl* control_ = nullptr;  // while run() runs: its clock paces
    Clock::duration interval_{};
    Clock::time_point nextTick_{};
    pw_buffer* heldBuffer_ = nullptr;
    std::optional<BgraImage> heldFrame_;  // the part of heldBuffer_ to send
    FrameScaler scaler_;
    JpegEncoder encoder_;
};

}  // namespace corvane
