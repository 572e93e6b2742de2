// The bottom of a caller's line for testing the layers above it: bytes the
// caller sent, handed up in reads of the test's choosing, and everything
// written down. Header-only, so the fuzz targets share it too.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/serial/linux_serial.h"

class LineBelow : public PollableLine {
public:
    explicit LineBelow(int inputFd = -1) : inputFd_(inputFd) {}

    void Open(int, int16_t& inOut, int, LineChannel) override
    {
        open = true;
        inOut = 0x1954;
    }
    void Close() override { open = false; }
    bool IsOpen() override { return open; }
    void PurgeInput() override { input.clear(); }
    bool InputReady() override { return !input.empty(); }
    int ReadByte() override
    {
        if (input.empty()) return -1;
        const int byte = input.front();
        input.pop_front();
        return byte;
    }
    bool NoCarrier() override { return false; }
    bool Write(const std::string& bytes) override
    {
        sent += bytes;
        return true;
    }
    int InputFd() const override { return inputFd_; }

    // One read's worth of bytes, seen once the layer above took what came before.
    void Arrive(const std::string& bytes)
    {
        for (unsigned char c : bytes) input.push_back(c);
    }

    bool open = false;
    std::deque<unsigned char> input;
    std::string sent;

private:
    int inputFd_;
};
