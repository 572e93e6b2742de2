// One layer of the caller's line: it sits on the layer below and passes on
// every call it does not change. The channel is at the bottom (a serial
// device, the standard input/output, an inherited descriptor), the kit's
// serial interface on top; a layer in between sees bytes in and bytes out and
// nothing of the game. A layer that drops bytes gives InputReady true only
// when a byte survives it.
#pragma once

#include <memory>
#include <utility>

#include "platform/serial/linux_serial.h"

class LineLayer : public PollableLine {
public:
    explicit LineLayer(std::unique_ptr<PollableLine> below) : below_(std::move(below)) {}

    void Open(int port, int16_t& inOut, int flowControl, LineChannel channel) override
    {
        below_->Open(port, inOut, flowControl, channel);
    }
    void Close() override { below_->Close(); }
    bool IsOpen() override { return below_->IsOpen(); }
    void PurgeInput() override { below_->PurgeInput(); }
    bool InputReady() override { return below_->InputReady(); }
    int ReadByte() override { return below_->ReadByte(); }
    bool NoCarrier() override { return below_->NoCarrier(); }
    bool Write(const std::string& bytes) override { return below_->Write(bytes); }
    int InputFd() const override { return below_->InputFd(); }
    bool MoreWaiting() override { return below_->MoreWaiting(); }
    bool CarrierNeedsLooks() const override { return below_->CarrierNeedsLooks(); }

protected:
    PollableLine& Below() { return *below_; }
    const PollableLine& Below() const { return *below_; }

private:
    std::unique_ptr<PollableLine> below_;
};
