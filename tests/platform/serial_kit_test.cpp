#include <gtest/gtest.h>

#include "platform/serial/serial.h"
#include "support/harness.h"

namespace {

int handlerRuns = 0;
void CountLoss() { ++handlerRuns; }

// A handler that writes to the gone caller, as the real one does before it ends.
void WriteWhileHandling()
{
    ++handlerRuns;
    SerialWriteString("bye");
    SerialPollCarrierEvent();
}

struct ExitProgram {};
void EndProgram()
{
    ++handlerRuns;
    throw ExitProgram{};
}

void OpenDirect(int16_t port = 1)
{
    int16_t irq = 0;
    SerialOpen(port, irq, 0, 0, 0, 3, 0);
}

void ArmEvent(CarrierLossHandler handler = CountLoss)
{
    handlerRuns = 0;
    SerialSetCarrierHandler(handler);
    SerialEnableCarrierEvent(true);
}

}  // namespace

TEST(SerialKit, PortZeroOpensNothingAndEveryOperationIsQuiet)
{
    DoorHarness door;
    int16_t word = 0;
    SerialOpen(0, word, 0, 0, 0, 3, 1);
    EXPECT_EQ(door.line.opens, 0);
    EXPECT_EQ(word, 0);
    door.line.input.push_back('x');
    door.line.carrier = false;
    SerialWriteString("hello");
    EXPECT_EQ(SerialInputReady(), 0);
    EXPECT_EQ(SerialReadByte(), 0);
    EXPECT_EQ(SerialNoCarrier(), 0);
    SerialPurgeInput();
    SerialClose();
    EXPECT_EQ(door.line.sent, "");
    EXPECT_EQ(door.line.purges, 0);
    EXPECT_EQ(door.line.closes, 0);
}

TEST(SerialKit, FossilModeAnswersThroughTheInOutWord)
{
    struct Case {
        bool present;
        int16_t answer;
    };
    for (const Case c : {Case{true, 0x1954}, Case{false, 0}}) {
        DoorHarness door;
        door.line.fossilPresent = c.present;
        int16_t word = 7;
        SerialOpen(2, word, 0, 0, 0, 3, 1);
        EXPECT_EQ(word, c.answer);
        EXPECT_TRUE(door.line.lastFossil);
        EXPECT_EQ(door.line.lastPort, 2);
    }
}

TEST(SerialKit, BytesBothWaysReadNeverWaits)
{
    for (const int16_t fossil : {int16_t(0), int16_t(1)}) {
        DoorHarness door;
        int16_t word = 0;
        SerialOpen(1, word, 0, 0, 0, 3, fossil);
        EXPECT_EQ(door.line.lastFossil, fossil == 1);
        EXPECT_EQ(SerialInputReady(), 0);
        EXPECT_EQ(SerialReadByte(), 0) << "nothing waits: 0 at once";
        for (unsigned char c : std::string("A\xFF")) door.line.input.push_back(c);
        EXPECT_NE(SerialInputReady(), 0);
        EXPECT_EQ(SerialReadByte(), 'A');
        EXPECT_EQ(SerialReadByte(), 0xFF);
        EXPECT_EQ(SerialReadByte(), 0);
        SerialWriteString(std::string("hi\0there", 8));
        EXPECT_EQ(door.line.sent, std::string("hi\0there", 8));
        door.line.input.push_back('z');
        SerialPurgeInput();
        EXPECT_EQ(SerialInputReady(), 0);
        SerialClose();
        EXPECT_EQ(door.line.closes, 1);
        SerialWriteString("after");
        EXPECT_EQ(door.line.sent, std::string("hi\0there", 8)) << "closed: nothing is sent";
    }
}

TEST(SerialKit, CarrierOffIsSeenByTheInputTestAndTheCarrierQuery)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent();
    EXPECT_EQ(SerialNoCarrier(), 0);
    door.line.input.push_back('x');
    door.line.carrier = false;
    EXPECT_NE(SerialNoCarrier(), 0);
    EXPECT_EQ(SerialInputReady(), 0) << "no carrier: nothing is ready";
    EXPECT_EQ(handlerRuns, 1);
}

TEST(SerialKit, FailedWriteDropsTheRestRaisesTheEventOnceAndStaysQuiet)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent(WriteWhileHandling);
    SerialWriteString("one");
    door.line.carrier = false;
    SerialWriteString("two");
    EXPECT_EQ(handlerRuns, 1) << "the handler's own writes do not bring it back";
    door.line.carrier = true;
    SerialWriteString("three");
    SerialPollCarrierEvent();
    EXPECT_EQ(door.line.sent, "one") << "after a loss nothing more is sent";
    EXPECT_EQ(handlerRuns, 1);

    // Opening the port again takes a fresh line.
    OpenDirect();
    SerialWriteString("four");
    EXPECT_EQ(door.line.sent, "onefour");
}

TEST(SerialKit, EventWaitsWhileDisabledAndRunsAtTheNextPollAfterEnable)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent();
    SerialEnableCarrierEvent(false);
    SerialRaiseCarrierLoss();
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 0);
    SerialEnableCarrierEvent(true);
    EXPECT_EQ(handlerRuns, 0) << "runs at a poll, not at the enable";
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 1);
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 1) << "one loss, one run";
}

TEST(SerialKit, WithoutHandlerTheLossWaitsForOne)
{
    DoorHarness door;
    OpenDirect();
    handlerRuns = 0;
    SerialEnableCarrierEvent(true);
    SerialRaiseCarrierLoss();
    SerialPollCarrierEvent();
    SerialSetCarrierHandler(CountLoss);
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 1);
}

TEST(SerialKit, HandlerThatEndsTheProgramLeavesTheKitUsable)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent(EndProgram);
    door.line.carrier = false;
    EXPECT_THROW(SerialWriteString("x"), ExitProgram);
    SerialRaiseCarrierLoss();
    EXPECT_THROW(SerialPollCarrierEvent(), ExitProgram) << "not stuck as if still inside the handler";
}

TEST(SerialKit, ResetForgetsLossHandlerAndPort)
{
    DoorHarness door;
    OpenDirect();
    ArmEvent();
    SerialEnableCarrierEvent(false);
    SerialRaiseCarrierLoss();
    SerialResetKit();
    SerialSetCarrierHandler(CountLoss);
    SerialEnableCarrierEvent(true);
    SerialPollCarrierEvent();
    EXPECT_EQ(handlerRuns, 0);
    SerialWriteString("x");
    EXPECT_EQ(door.line.sent, "") << "the port is forgotten too";
}

TEST(SerialKit, LossRaisedFromOutsideRunsAtTheNextWrite)
{
    // A stop signal raises the loss while the line itself is still up; a
    // program that only writes (a race running) must end at its next write,
    // not when it next waits for a key.
    DoorHarness door;
    OpenDirect();
    ArmEvent();
    SerialRaiseCarrierLoss();
    SerialWriteString("step");
    EXPECT_EQ(handlerRuns, 1);
    EXPECT_EQ(door.line.sent, "") << "nothing is sent once the loss is raised";
}
