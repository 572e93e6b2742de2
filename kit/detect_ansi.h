/*
 * Declares the ANSI probe, whose positive answer is session.ansiMode set to -1.
 */
#pragma once

void DetectAnsi();
