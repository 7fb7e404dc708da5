/*
 * Connects to one PipeWire video node over a descriptor it is given, agrees a raw 32-bit RGB
 * format with it, and turns the newest shared-memory buffer into a scaled JPEG for a sink. The
 * constructor builds loop, context, core, registry and stream, and registers static lambdas kept
 * in Hooks that forward to the member handlers with `this` as user data. It then turns the loop
 * until onFormat marks the format ready. run() drives the same loop in slices: onProcess either
 * delivers a frame at once or keeps its buffer until the pacing tick, and run() delivers a kept
 * one when that tick comes. Callbacks set ended_ and failure_, which make the constructor throw
 * and run() return sharingStopped; release() tears everything down and can run again without harm.
 */
#include "core/display/PipeWireCaptureSession.hpp"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/display/FramePacing.hpp"
#include "core/display/WirelessDisplayError.hpp"
#include "core/display/WirelessDisplayStreamService.hpp"

namespace corvane {
namespace {

// Longest single wait on the loop, so setup checks its deadline and run() checks for a stop
// request or a closed portal at least every 100 ms.
constexpr auto kLoopSlice = std::chrono::milliseconds(100);

// Alpha and padding variants map to the same order because the fourth byte is ignored; any other
// format gives nullopt, which onFormat treats as no usable format.
std::optional<PixelOrder> pixelOrderOf(std::uint32_t format) {
    using Order = PixelOrder;
    switch (format) {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            return Order::bgrx;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            return Order::rgbx;
        case SPA_VIDEO_FORMAT_xRGB:
        case SPA_VIDEO_FORMAT_ARGB:
            return Order::xrgb;
        case SPA_VIDEO_FORMAT_xBGR:
        case SPA_VIDEO_FORMAT_ABGR:
            return Order::xbgr;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Kept behind hooks_ on the heap so the hook and event-table addresses handed to PipeWire stay
// fixed while they are registered.
struct PipeWireCaptureSession::Hooks {
    spa_hook core{};
    spa_hook registry{};
    spa_hook stream{};
    pw_core_events coreEvents{};
    pw_registry_events registryEvents{};
    pw_stream_events streamEvents{};
};

PipeWireCaptureSession::PipeWireCaptureSession(const WirelessDisplayConfig& config, int pipeWireFD,
                                               std::uint32_t nodeID, std::unique_ptr<ScreenCastPortal> portal,
                                               Clock::duration setupTimeout)
    : config_(config), portal_(std::move(portal)), nodeID_(nodeID), hooks_(std::make_unique<Hooks>()) {
    pw_init(nullptr, nullptr);
    // Until the core exists nothing else owns the descriptor, so a failed loop closes it here
    // before throwing.
    loop_ = pw_loop_new(nullptr);
    if (!loop_) {
        if (pipeWireFD >= 0) ::close(pipeWireFD);
        throw WirelessDisplayError::pipeWireUnreachable(std::strerror(errno));
    }
    // Paired with pw_loop_leave in release(); the handlers below all run inside iterate() on the
    // thread that turns this loop.
    pw_loop_enter(loop_);
    try {
        context_ = pw_context_new(loop_, nullptr, 0);
        // The core owns the descriptor from here on, also when connecting fails.
        core_ = context_ ? pw_context_connect_fd(context_, pipeWireFD, nullptr, 0) : nullptr;
        if (!core_) throw WirelessDisplayError::pipeWireUnreachable(std::strerror(errno));

        hooks_->coreEvents.version = PW_VERSION_CORE_EVENTS;
        hooks_->coreEvents.error = [](void* data, std::uint32_t id, int, int res, const char* message) {
            auto* self = static_cast<PipeWireCaptureSession*>(data);
            // Errors of the connection itself end the run; others belong to single objects.
            if (id == PW_ID_CORE || res == -EPIPE) {
                // Setting ended_ stops both the setup wait and run(); without a message the code
                // is negated for strerror, e.g. res = -EPIPE gives the broken-pipe text.
                self->ended_ = true;
                self->failure_ = message ? message : std::strerror(-res);
            }
        };
        pw_core_add_listener(core_, &hooks_->core, &hooks_->coreEvents, this);

        // A null registry is tolerated: no listener is added, so only stream state or the portal
        // can then end the run.
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        hooks_->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
        // The shared node leaves when the desktop stops sharing it.
        hooks_->registryEvents.global_remove = [](void* data, std::uint32_t id) {
            auto* self = static_cast<PipeWireCaptureSession*>(data);
            // Only the removal of the node this session follows counts; other globals come and go
            // freely.
            if (id == self->nodeID_) self->ended_ = true;
        };
        if (registry_) pw_registry_add_listener(registry_, &hooks_->registry, &hooks_->registryEvents, this);

        stream_ = pw_stream_new(core_, "Corvane wireless display",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (!stream_) throw WirelessDisplayError::pipeWireUnreachable(std::strerror(errno));
        hooks_->streamEvents.version = PW_VERSION_STREAM_EVENTS;
        hooks_->streamEvents.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char* error) {
            static_cast<PipeWireCaptureSession*>(data)->onStateChanged(state, error);
        };
        hooks_->streamEvents.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
            // A null param is ignored, so the last agreed format stays in force.
            if (id == SPA_PARAM_Format && param) static_cast<PipeWireCaptureSession*>(data)->onFormat(param);
        };
        hooks_->streamEvents.process = [](void* data) { static_cast<PipeWireCaptureSession*>(data)->onProcess(); };
        // Buffers go away when the node renegotiates: a kept one is then forgotten, not given back.
        hooks_->streamEvents.remove_buffer = [](void* data, pw_buffer* buffer) {
            auto* self = static_cast<PipeWireCaptureSession*>(data);
            // Only the kept buffer is tracked; it is dropped without queueing because the stream
            // is already removing it.
            if (buffer != self->heldBuffer_) return;
            self->heldBuffer_ = nullptr;
            self->heldFrame_.reset();
        };
        pw_stream_add_listener(stream_, &hooks_->stream, &hooks_->streamEvents, this);

        // The EnumFormat pod is built into this stack buffer and passed to pw_stream_connect in
        // the same scope.
        std::uint8_t buffer[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        // The node picks the real size within 1x1 to 16384x16384 and reports it in onFormat; in
        // the format choice BGRx is listed twice because the first entry is the default, hence the
        // count of nine.
        spa_rectangle sizeDefault = SPA_RECTANGLE(1920, 1080);
        spa_rectangle sizeMin = SPA_RECTANGLE(1, 1);
        spa_rectangle sizeMax = SPA_RECTANGLE(16384, 16384);
        // No frame rate: the node keeps its own (a compositor sends at its refresh rate or
        // when something changes) and frames are paced to the target here.
        const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
            SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
            SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
                                   SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_BGRA,
                                   SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_ABGR),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax)))};
        // MAP_BUFFERS makes data.data point at the pixels in onProcess; DONT_RECONNECT keeps the
        // stream from relinking elsewhere when the node goes, so onStateChanged sees the end
        // instead.
        const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                        PW_STREAM_FLAG_DONT_RECONNECT);
        // A negative return is a negated errno, hence strerror(-r).
        if (const int r = pw_stream_connect(stream_, PW_DIRECTION_INPUT, nodeID, flags, params, 1); r < 0) {
            throw WirelessDisplayError::pipeWireUnreachable(std::strerror(-r));
        }
        // Live only once frames can come: a format agreed with the node.
        const auto deadline = Clock::now() + setupTimeout;
        while (!formatReady_ && !ended_ && Clock::now() < deadline) iterate(kLoopSlice);
        // A failure reported by a callback is preferred; a plain timeout gets the generic text.
        if (!formatReady_) {
            throw WirelessDisplayError::pipeWireUnreachable(
                failure_.empty() ? "the shared screen's video stream did not start" : failure_);
        }
    } catch (...) {
        // A throwing constructor runs no destructor, so everything built so far, the portal
        // included, is released here.
        release();
        throw;
    }
}

PipeWireCaptureSession::~PipeWireCaptureSession() { release(); }

// Order matters: the kept buffer goes back while stream_ still exists, then stream, registry,
// core, context and loop; each pointer is nulled so a second call does nothing.
void PipeWireCaptureSession::release() {
    releaseHeldBuffer();
    if (stream_) pw_stream_destroy(stream_);
    stream_ = nullptr;
    // The registry is a proxy and is destroyed as one.
    if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    registry_ = nullptr;
    if (core_) pw_core_disconnect(core_);
    core_ = nullptr;
    if (context_) pw_context_destroy(context_);
    context_ = nullptr;
    if (loop_) {
        pw_loop_leave(loop_);
        pw_loop_destroy(loop_);
    }
    loop_ = nullptr;
    // Dropping the portal closes the desktop's sharing session after the stream is gone.
    portal_.reset();
}

// Dispatches whatever is ready or waits up to the timeout; it truncates to whole milliseconds and
// clamps negatives to 0, so a past or sub-millisecond deadline polls without blocking.
void PipeWireCaptureSession::iterate(Clock::duration timeout) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
    pw_loop_iterate(loop_, static_cast<int>(std::max<long long>(ms, 0)));
}

void PipeWireCaptureSession::onStateChanged(int state, const char* error) {
    // An error state always ends the run; an unconnected state does so only after a format was
    // agreed, so during setup it leads to the timeout instead. A null error keeps any earlier
    // failure_.
    if (state == PW_STREAM_STATE_ERROR || (state == PW_STREAM_STATE_UNCONNECTED && formatReady_)) {
        ended_ = true;
        if (error) failure_ = error;
    }
}

void PipeWireCaptureSession::onFormat(const spa_pod* format) {
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    if (spa_format_parse(format, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
        return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(format, &info) < 0) return;
    const auto order = pixelOrderOf(info.format);
    // An unknown format or a zero size leaves the earlier format and formatReady_ untouched.
    if (!order || info.size.width == 0 || info.size.height == 0) return;
    // A new size replaces the old one from the next buffer on.
    order_ = *order;
    width_ = static_cast<int>(info.size.width);
    height_ = static_cast<int>(info.size.height);
    // A kept buffer has the old layout, so it goes back now.
    releaseHeldBuffer();

    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    // Only memory-mapped data types are offered (MemFd or MemPtr as a flag mask), and VideoCrop
    // metadata of spa_meta_region size is asked for so onProcess can find the crop.
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoCrop),
            SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region)))),
    };
    pw_stream_update_params(stream_, params, 2);
    // Also set on later renegotiations; the first time it ends the constructor's wait.
    formatReady_ = true;
}

void PipeWireCaptureSession::onProcess() {
    // Only the newest buffer matters; older ones go straight back.
    pw_buffer* newest = nullptr;
    // Each older buffer goes back as soon as a newer one is dequeued: with A, B, C waiting, A
    // returns when B comes, B when C, and C is kept.
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream_)) {
        if (newest) pw_stream_queue_buffer(stream_, newest);
        newest = next;
    }
    if (!newest) return;
    const spa_buffer* buffer = newest->buffer;
    const spa_data& data = buffer->datas[0];
    // width_ > 0 means a format was agreed; unusable buffers skip straight to the queue call at
    // the end.
    const bool usable = width_ > 0 && buffer->n_datas > 0 && data.data && data.chunk && data.chunk->size > 0 &&
                        (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
    if (usable) {
        // A zero stride means tightly packed rows, e.g. 1920 wide gives 7680 bytes.
        const int stride = data.chunk->stride > 0 ? data.chunk->stride : width_ * 4;
        // The offset is reduced modulo maxsize (at least 1, so no division by zero), keeping it
        // below maxsize.
        const std::size_t offset = data.chunk->offset % std::max<std::uint32_t>(data.maxsize, 1);
        BgraImage frame{static_cast<std::uint8_t*>(data.data) + offset, width_, height_, stride};
        // The part of the buffer that shows the screen, where the compositor says so.
        if (const auto* crop = static_cast<const spa_meta_region*>(
                spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
            crop && spa_meta_region_is_valid(crop) && crop->region.position.x >= 0 && crop->region.position.y >= 0 &&
            crop->region.position.x + static_cast<long>(crop->region.size.width) <= width_ &&
            crop->region.position.y + static_cast<long>(crop->region.size.height) <= height_) {
            // The pointer moves y rows and x four-byte pixels: a crop at (10,20) with stride 7680
            // moves 20×7680+40 = 153640 bytes; the crop is accepted only inside width_×height_.
            frame.pixels += static_cast<long>(crop->region.position.y) * stride + crop->region.position.x * 4;
            frame.width = static_cast<int>(crop->region.size.width);
            frame.height = static_cast<int>(crop->region.size.height);
        }
        // Checked on the full frame, not the crop: offset 0, stride 7680 and 1080 rows need
        // 7680×1079+7680 = 8294400 bytes within maxsize; otherwise the buffer goes back
        // undelivered.
        const bool fits = offset + static_cast<std::size_t>(stride) * (height_ - 1) + width_ * 4u <= data.maxsize;
        if (fits) {
            // A newer frame replaces one kept for its tick.
            releaseHeldBuffer();
            // control_ is set only while run() runs, so before that a fitting frame is always
            // kept.
            if (control_ && control_->now() >= nextTick_) {
                deliver(frame);
            } else {
                // Too early (or before run): the buffer itself is kept until its tick, as the node may send
                // nothing more; it goes back to the node then, or as soon as a newer one comes.
                heldBuffer_ = newest;
                heldFrame_ = frame;
                return;
            }
        }
    }
    // Reached after delivery or for an unusable or oversized buffer; a kept buffer returns early
    // above.
    pw_stream_queue_buffer(stream_, newest);
}

void PipeWireCaptureSession::releaseHeldBuffer() {
    if (heldBuffer_ && stream_) pw_stream_queue_buffer(stream_, heldBuffer_);
    heldBuffer_ = nullptr;
    heldFrame_.reset();
}

void PipeWireCaptureSession::deliver(const BgraImage& frame) {
    const auto [width, height] = WirelessDisplayStreamService::scaledDimensions(frame.width, frame.height, config_.maxWidth);
    // Scaling treats the four bytes of a pixel alike, so any order scales as it is and goes to the encoder as such.
    const BgraImage output = scaler_.scale(frame, width, height);
    // The tick advances before encoding, so a frame the encoder rejects still uses up its tick.
    nextTick_ = framepacing::nextLiveTick(nextTick_, interval_, control_->now());
    // The sink gets the encoder's bytes synchronously; they stay valid only until the next encode.
    if (const auto jpeg = encoder_.encode(output, config_.jpegQuality, order_)) (*sink_)(*jpeg);
}

CaptureSource::End PipeWireCaptureSession::run(CaptureRunControl& control, const FrameSink& sink) {
    // Both pointers are valid only during this call and are cleared on each return, so onProcess
    // outside run() keeps frames rather than delivering.
    sink_ = &sink;
    control_ = &control;
    interval_ = framepacing::liveInterval(config_.targetFPS);
    // The first tick is now, so the first usable frame is delivered at once.
    nextTick_ = control.now();
    while (!control.stopRequested()) {
        if (heldFrame_ && control.now() >= nextTick_) {
            // Delivered before the release, because heldFrame_ points into the kept buffer's
            // memory.
            deliver(*heldFrame_);
            releaseHeldBuffer();
        }
        if (ended_ || (portal_ && portal_->closedByDesktop())) {
            sink_ = nullptr;
            control_ = nullptr;
            return End::sharingStopped;
        }
        Clock::duration wait = kLoopSlice;
        // With a kept frame the loop waits only until its tick, clamped to 0…100 ms, e.g. a tick
        // 12 ms away waits 12 ms; otherwise new buffers arrive as loop events.
        if (heldFrame_) wait = std::clamp<Clock::duration>(nextTick_ - control.now(), Clock::duration::zero(), kLoopSlice);
        iterate(wait);
    }
    sink_ = nullptr;
    control_ = nullptr;
    return End::stopRequested;
}

}  // namespace corvane
