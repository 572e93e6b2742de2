/*
 * Turns exceptions escaping a body into ReportError calls, which end the program by throwing
 * ProgramExit.
 */
#pragma once

#include <exception>

#include "platform/failure.h"

template <typename Body>
void UnderErrorHandler(Body&& body)
{
    try {
        body();
    } catch (const ProgramExit&) {
        /* A nested handler's ReportError throws this too, so it passes outward unreported. */
        throw;
    } catch (const RuntimeFailure& failure) {
        ReportError(failure.number, failure.line, failure.what());
    } catch (const std::exception& failure) {
        ReportError(ErrorNumberFor(failure), 0, failure.what());
    }
}
