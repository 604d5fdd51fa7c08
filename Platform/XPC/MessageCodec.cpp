/*
 * Decodes and builds the framed JSON messages of the wire. feed splits a byte stream into 4-byte
 * big-endian length headers and payloads, holding at most one partial header or payload between
 * calls, and hands each complete payload to decodePayload, which runs the strict checks in order
 * and then parses. encode writes frames the other way. The make and parse helpers build and
 * strictly read the request, reply, greeting and refusal objects carried inside frames. Once a
 * decoder has failed, error_ makes every later feed return that same error and no messages,
 * without looking at the bytes.
 */
#include "Platform/XPC/MessageCodec.h"

#include "Platform/Foundation/StrictJson.h"
#include "Platform/Foundation/UTF8.h"

#include <algorithm>

namespace XPC {

namespace {

// Reads the header as a big-endian unsigned number, so bytes 00 00 01 00 give 256. It is only
// called with a complete 4-byte header, so the result stays within 32 bits.
std::size_t readLength(std::string_view header)
{
    std::size_t length = 0;
    for (unsigned char byte : header)
        length = (length << 8) | byte;
    return length;
}

// Deepest nesting of arrays and objects, counted outside strings; stops counting past `limit`.
std::size_t nestingDepth(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Brackets inside string literals are not counted. A backslash escapes the next character,
        // so an escaped quote does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Returns at the first bracket that goes past limit, so the caller's
            // greater-than-limit test holds without scanning the rest of the text.
            deepest = std::max(deepest, ++depth);
            if (deepest > limit)
                return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// Accepts any JSON value, for telling trailing bytes from a text that is not JSON at all.
struct AcceptingSax {
    using number_integer_t = Message::number_integer_t;
    using number_unsigned_t = Message::number_unsigned_t;
    using number_float_t = Message::number_float_t;
    using string_t = Message::string_t;
    using binary_t = Message::binary_t;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(number_integer_t) { return true; }
    bool number_unsigned(number_unsigned_t) { return true; }
    bool number_float(number_float_t, const string_t&) { return true; }
    bool string(string_t&) { return true; }
    bool binary(binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    // Returning false on a parse error makes sax_parse report failure, so a leading value only
    // counts when it parses.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// A JSON value that is followed by more bytes.
bool hasTrailingData(std::string_view payload)
{
    AcceptingSax sax;
    // With strict set to false, sax_parse stops after the first complete value and ignores what
    // follows. It returns true for "{} x" and false for "x". decodePayload calls this only after
    // the strict parse has failed, so true means bytes follow a valid value.
    return Message::sax_parse(payload, &sax, nlohmann::detail::input_format_t::json, false);
}

std::optional<std::uint64_t> readId(const Message& value)
{
    // Accepts an id stored as unsigned or as a non-negative signed integer. Values such as -1,
    // 1.5, "1" or null give none.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

} // namespace

MessageCodec::Result MessageCodec::feed(const void* data, std::size_t size)
{
    return feed(std::string_view(static_cast<const char*>(data), size));
}

MessageCodec::Result MessageCodec::feed(std::string_view bytes)
{
    Result result;
    if (error_ != DecodeError::none) {
        result.error = error_;
        return result;
    }
    while (!bytes.empty()) {
        if (expected_ == 0) {
            // A header may arrive across several calls, and header_ collects up to 4 bytes. For
            // example, feeding 00 00 and then 00 02 7B 7D completes a length of 2 and then decodes
            // the payload {}.
            const std::size_t take = std::min(headerLength - header_.size(), bytes.size());
            header_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (header_.size() < headerLength)
                break;
            const std::size_t length = readLength(header_);
            header_.clear();
            // Zero and over-long lengths are refused as soon as the header is complete, before any
            // payload byte is buffered. So a peer can never make the decoder hold more than one
            // maximal frame.
            if (length == 0) {
                fail(DecodeError::zeroLength, result);
                return result;
            }
            if (length > maximumLength) {
                fail(DecodeError::oversizeLength, result);
                return result;
            }
            expected_ = length;
        }
        std::string_view payload;
        if (payload_.empty() && bytes.size() >= expected_) {
            // The whole payload is in this piece: decode it in place.
            payload = bytes.substr(0, expected_);
            bytes.remove_prefix(expected_);
        } else {
            // Reserves the whole announced length once, so appends from later pieces do not
            // reallocate. The length was already checked, so this is at most 65536 bytes.
            if (payload_.capacity() < expected_)
                payload_.reserve(expected_);
            const std::size_t take = std::min(expected_ - payload_.size(), bytes.size());
            payload_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (payload_.size() < expected_)
                break;
            payload = payload_;
        }
        DecodeError error = DecodeError::none;
        auto message = decodePayload(payload, &error);
        // Resets the frame state before acting on the result, so the next byte is read as a new
        // header.
        expected_ = 0;
        payload_.clear();
        // Messages decoded earlier in this call stay in result, alongside the error.
        if (!message) {
            fail(error, result);
            return result;
        }
        result.messages.push_back(std::move(*message));
    }
    return result;
}

void MessageCodec::fail(DecodeError error, Result& result)
{
    error_ = error;
    result.error = error;
    header_.clear();
    // Swapping with an empty string gives back the capacity reserved for the frame, which clear()
    // would keep. A failed decoder therefore holds no payload buffer.
    std::string().swap(payload_);
    expected_ = 0;
}

std::optional<Message> MessageCodec::decodePayload(std::string_view payload, DecodeError* error)
{
    auto failWith = [error](DecodeError e) -> std::optional<Message> {
        if (error)
            *error = e;
        return std::nullopt;
    };
    // Repeats the stream's length checks because decodePayload is public and may be given any
    // payload directly.
    if (payload.empty())
        return failWith(DecodeError::zeroLength);
    if (payload.size() > maximumLength)
        return failWith(DecodeError::oversizeLength);
    if (!Foundation::UTF8::isValid(payload))
        return failWith(DecodeError::invalidUTF8);
    // Depth is checked on the raw text before parsing, so a deeply nested payload is refused
    // without the parser walking it. 64 levels pass and 65 fail.
    if (nestingDepth(payload, maximumDepth) > maximumDepth)
        return failWith(DecodeError::tooDeep);
    // Valid UTF-8 may contain a NUL byte, so it needs its own check.
    if (payload.find('\0') != std::string_view::npos)
        return failWith(DecodeError::nulByte);
    bool duplicate = false;
    Message message = Foundation::parseRefusingDuplicateKeys<Message>(payload, duplicate);
    // Checked before is_discarded, so a repeated key reports duplicateKey whatever the parse
    // result is.
    if (duplicate)
        return failWith(DecodeError::duplicateKey);
    // A discarded result means the strict parse failed. hasTrailingData then tells a valid value
    // followed by extra bytes apart from text that is not JSON at all.
    if (message.is_discarded())
        return failWith(hasTrailingData(payload) ? DecodeError::trailingData : DecodeError::notJSON);
    // Valid JSON that is not an object, such as [] or 5, is refused.
    if (!message.is_object())
        return failWith(DecodeError::notObject);
    if (error)
        *error = DecodeError::none;
    return message;
}

std::optional<std::string> MessageCodec::encode(const Message& message)
{
    // Only objects are framed, matching what the decoder accepts.
    if (!message.is_object())
        return std::nullopt;
    std::string payload;
    try {
        // With nlohmann's default error handling, dump() throws on a string that holds invalid
        // UTF-8, and that exception is turned into none here.
        payload = message.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a string that is not UTF-8
    }
    // A payload of exactly 65536 bytes is still allowed, and its length fits in four bytes.
    if (payload.size() > maximumLength)
        return std::nullopt;
    std::string frame;
    frame.reserve(headerLength + payload.size());
    const auto length = static_cast<std::uint32_t>(payload.size());
    // Writes the length big-endian, high byte first, so 65536 becomes 00 01 00 00.
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    frame += payload;
    return frame;
}

std::string_view MessageCodec::describe(DecodeError error)
{
    switch (error) {
    case DecodeError::none:
        return "no error";
    case DecodeError::zeroLength:
        return "empty frame";
    case DecodeError::oversizeLength:
        return "frame longer than 65536 bytes";
    case DecodeError::invalidUTF8:
        return "frame is not UTF-8";
    case DecodeError::notJSON:
        return "frame is not JSON";
    case DecodeError::tooDeep:
        return "frame is nested too deeply";
    case DecodeError::notObject:
        return "frame is not a JSON object";
    case DecodeError::nulByte:
        return "frame holds a NUL byte";
    case DecodeError::duplicateKey:
        return "frame names a key twice";
    case DecodeError::trailingData:
        return "frame has data after its JSON value";
    }
    // Reached only for a value outside the listed enumerators, since every enumerator returns
    // inside the switch.
    return "unknown error";
}

Message MessageCodec::makeRequest(std::string_view sel, Message args)
{
    Message message = Message::object();
    message["sel"] = std::string(sel);
    message["args"] = std::move(args);
    return message;
}

Message MessageCodec::makeRequest(std::uint64_t id, std::string_view sel, Message args)
{
    Message message = Message::object();
    message["id"] = id;
    message["sel"] = std::string(sel);
    message["args"] = std::move(args);
    return message;
}

Message MessageCodec::makeReply(std::uint64_t id, const std::optional<std::string>& reply)
{
    Message message = Message::object();
    message["id"] = id;
    // An absent reply is written as JSON null, which parseReply reads back as no reply.
    message["reply"] = reply ? Message(*reply) : Message(nullptr);
    return message;
}

const std::string& MessageCodec::greetingFrame()
{
    // Built once, on first use. Encoding this one-key object always yields a frame, so the
    // dereference always has a value.
    static const std::string frame = *encode(Message {{"admitted", true}});
    return frame;
}

bool MessageCodec::isGreeting(const Message& message)
{
    // Requires exactly one key, so {"admitted":true,"x":1} is not a greeting.
    return message.is_object() && message.size() == 1 && message.contains("admitted") && message["admitted"] == true;
}

const std::string& MessageCodec::refusalFrame()
{
    static const std::string frame = *encode(Message {{"admitted", false}});
    return frame;
}

bool MessageCodec::isRefusal(const Message& message)
{
    return message.is_object() && message.size() == 1 && message.contains("admitted") && message["admitted"] == false;
}

std::optional<Request> MessageCodec::parseUnstampedRequest(const Message& message)
{
    if (!message.is_object())
        return std::nullopt;
    Request request;
    // known counts the recognised keys that were found. Comparing it with size() refuses any extra
    // key: {"id":1,"sel":"a","args":[],"x":0} has size 4 against known 3.
    std::size_t known = 0;
    // The id is optional here, and when it is absent request.id stays 0. An id that is present but
    // is not a non-negative integer refuses the whole message.
    if (auto it = message.find("id"); it != message.end()) {
        auto id = readId(*it);
        if (!id)
            return std::nullopt;
        request.id = *id;
        ++known;
    }
    auto sel = message.find("sel");
    auto args = message.find("args");
    if (sel == message.end() || !sel->is_string() || args == message.end() || !args->is_array())
        return std::nullopt;
    known += 2;
    if (message.size() != known)
        return std::nullopt;
    request.sel = sel->get<std::string>();
    // An empty selector is refused even though it is a string.
    if (request.sel.empty())
        return std::nullopt;
    request.args = *args;
    return request;
}

std::optional<Request> MessageCodec::parseRequest(const Message& message)
{
    // The only extra requirement here is an id. Every other check is done by
    // parseUnstampedRequest.
    if (!message.is_object() || !message.contains("id"))
        return std::nullopt;
    return parseUnstampedRequest(message);
}

std::optional<Reply> MessageCodec::parseReply(const Message& message)
{
    // Both keys are required and there must be exactly two, so no other key can ride along.
    if (!message.is_object() || message.size() != 2)
        return std::nullopt;
    auto id = message.find("id");
    auto reply = message.find("reply");
    if (id == message.end() || reply == message.end())
        return std::nullopt;
    auto value = readId(*id);
    // reply must be text or null, and null maps to an empty optional.
    if (!value || !(reply->is_string() || reply->is_null()))
        return std::nullopt;
    Reply result;
    result.id = *value;
    if (reply->is_string())
        result.reply = reply->get<std::string>();
    return result;
}

} // namespace XPC
