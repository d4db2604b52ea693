// Telnet on a caller's line: option negotiation, IAC framing and the end-of-line rule.
//
// Contract:
// - telnet_line_open() queues the door's side of the negotiation on its output: WILL ECHO,
//   WILL SUPPRESS-GO-AHEAD, WILL BINARY and DO BINARY. Other options the far end asks for are
//   refused (WONT / DONT); repeated requests are answered once, so two peers cannot loop.
// - telnet_line_receive() takes bytes as read from the wire, in pieces of any size: the
//   caller's data goes to `data`, answers to the far end's negotiation to `wire_out`. IAC
//   commands and sub-negotiations are stripped, IAC IAC gives one FFh, and CR NUL and CR LF
//   are taken as one CR (also when the pair is split between two reads). A command cut off at
//   the end of a read is completed by the next one; a broken one (SB never closed by SE) eats
//   no more than the sub-negotiation buffer before data flows again. It returns true when the
//   far end sent BREAK.
// - telnet_line_send() frames the door's bytes: FFh is doubled, nothing else is changed.
// - Nothing here does I/O or fails; a state that libtelnet reports as broken is dropped and
//   decoding starts afresh with the next byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct TelnetLine;

// REQUIRES: the result is given back through telnet_line_close().
TelnetLine* telnet_line_open(std::string& wire_out);
void telnet_line_close(TelnetLine* line);

bool telnet_line_receive(TelnetLine* line, std::span<const std::uint8_t> wire, std::string& data,
                         std::string& wire_out);
void telnet_line_send(TelnetLine* line, std::string_view data, std::string& wire_out);
