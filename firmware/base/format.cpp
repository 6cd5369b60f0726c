#include "base/format.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/c_string.h"
#include "base/char_class.h"
#include "base/scope_guard.h"

namespace zmx {
namespace {

constexpr int CHUNK_SIZE = 256;

// The number of digits is the base.
constexpr std::string_view digits_of(char conversion) {
  switch (conversion) {
    case 'b':
      return "01";
    case 'o':
      return "01234567";
    case 'u':
      return "0123456789";
    case 'x':
      return "0123456789abcdef";
    case 'X':
      return "0123456789ABCDEF";
    case 'z':
      return "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    default:
      return {};
  }
}

struct Conversion {
  enum class Size { INT, LONG, WIDE };

  bool left = false;
  bool zeros = false;
  char positive_sign = '\0';
  int width = 0;
  int precision = -1;
  Size size = Size::INT;
};

// One run over a format and its arguments.
class Formatter : Pinned {
 public:
  Formatter(FormatOutput& output, const char* format, va_list arguments) : output_(output), at_(format) {
    va_copy(arguments_, arguments);
  }
  ~Formatter() { va_end(arguments_); }

  void Run() {
    while (*at_ != '\0') {
      if (!Take('%')) {
        Put(*at_++);
        continue;
      }
      const Conversion conversion = ReadConversion();
      if (*at_ != '\0') Convert(*at_++, conversion);
    }
    Flush();
  }

 private:
  bool Take(char character) {
    if (*at_ != character) return false;
    ++at_;
    return true;
  }

  int ReadCount() {
    if (Take('*')) return va_arg(arguments_, int);
    int count = 0;
    while (isdigit(*at_)) count = count * 10 + (*at_++ - '0');
    return count;
  }

  void ReadFlags(Conversion& conversion) {
    for (;; ++at_) {
      if (*at_ == '-') {
        conversion.left = true;
      } else if (*at_ == '0') {
        conversion.zeros = true;
      } else if (*at_ == '+' || *at_ == ' ') {
        if (conversion.positive_sign != '+') conversion.positive_sign = *at_;
      } else if (*at_ != '#') {
        return;
      }
    }
  }

  Conversion ReadConversion() {
    Conversion conversion;
    ReadFlags(conversion);
    conversion.width = ReadCount();
    if (conversion.width < 0) {
      conversion.left = true;
      conversion.width = -conversion.width;
    }
    if (Take('.')) conversion.precision = ReadCount();
    Take('h');
    if (Take('l')) conversion.size = Take('l') ? Conversion::Size::WIDE : Conversion::Size::LONG;
    if (Take('q')) conversion.size = Conversion::Size::WIDE;
    return conversion;
  }

  u64 NextUnsigned(Conversion::Size size) {
    if (size == Conversion::Size::WIDE) return va_arg(arguments_, u64);
    if (size == Conversion::Size::LONG) return static_cast<u32>(va_arg(arguments_, unsigned long));
    return va_arg(arguments_, unsigned);
  }

  s64 NextSigned(Conversion::Size size) {
    const u64 bits = NextUnsigned(size);
    return size == Conversion::Size::WIDE ? static_cast<s64>(bits) : static_cast<s32>(bits);
  }

  void Convert(char letter, const Conversion& conversion) {
    switch (letter) {
      case 'd':
      case 'i': {
        const s64 value = NextSigned(conversion.size);
        const auto bits = static_cast<u64>(value);
        return PutNumber(value < 0 ? '-' : conversion.positive_sign, value < 0 ? 0 - bits : bits,
                         digits_of('u'), conversion);
      }
      case 'p':
        return PutNumber('\0', reinterpret_cast<uintptr_t>(va_arg(arguments_, void*)), digits_of('x'),
                         conversion);
      case 's':
        return PutString(va_arg(arguments_, const char*), conversion);
      case 'c':
        return Put(static_cast<char>(va_arg(arguments_, int)));
      case '%':
        return Put('%');
      default:
        if (const std::string_view digits = digits_of(letter); !digits.empty())
          PutNumber('\0', NextUnsigned(conversion.size), digits, conversion);
    }
  }

  void PutNumber(char sign, u64 value, std::string_view digits, const Conversion& conversion) {
    std::array<char, 64> reversed;
    int count = 0;
    do {
      reversed[count++] = digits[value % digits.size()];
      value /= digits.size();
    } while (value != 0);

    const int padding = conversion.width - count - (sign != '\0' ? 1 : 0);
    if (!conversion.left && !conversion.zeros) Repeat(' ', padding);
    if (sign != '\0') Put(sign);
    if (!conversion.left && conversion.zeros) Repeat('0', padding);
    while (count > 0) Put(reversed[--count]);
    if (conversion.left) Repeat(' ', padding);
  }

  void PutString(const char* text, const Conversion& conversion) {
    const size_t length = strnlen(text, conversion.precision < 0 ? SIZE_MAX : conversion.precision);
    const int padding = conversion.width - static_cast<int>(length);
    if (!conversion.left) Repeat(' ', padding);
    for (size_t i = 0; i < length; ++i) Put(text[i]);
    if (conversion.left) Repeat(' ', padding);
  }

  void Repeat(char character, int count) {
    while (count-- > 0) Put(character);
  }

  void Put(char character) {
    ++output_.count;
    if (output_.fill < output_.limit || output_.limit < 0) output_.buffer[output_.fill++] = character;
    if (output_.fill == output_.limit) Flush();
  }

  void Flush() {
    if (output_.callback == nullptr || output_.fill == 0) return;
    output_.callback(output_.buffer, output_.fill, 1, output_.context);
    output_.fill = 0;
  }

  FormatOutput& output_;
  const char* at_;
  va_list arguments_;
};

}  // namespace

int vformat(FormatOutput& output, const char* format, va_list arguments) {
  Formatter(output, format, arguments).Run();
  return output.count;
}

int vsnprintf(char* buffer, size_t size, const char* format, va_list arguments) {
  FormatOutput output{.buffer = buffer,
                      .limit = static_cast<int>(std::clamp<size_t>(size, 1, INT32_MAX) - 1)};
  vformat(output, format, arguments);
  if (size > 0) buffer[output.fill] = buffer[size - 1] = '\0';
  return output.count;
}

int vsprintf(char* buffer, const char* format, va_list arguments) {
  FormatOutput output{.buffer = buffer, .limit = FormatOutput::UNBOUNDED};
  vformat(output, format, arguments);
  buffer[output.fill] = '\0';
  return output.count;
}

int vcbprintf(FormatCallback callback, void* context, const char* format, va_list arguments) {
  std::array<char, CHUNK_SIZE> chunk;
  FormatOutput output{.callback = callback, .context = context, .buffer = chunk.data(), .limit = CHUNK_SIZE};
  return vformat(output, format, arguments);
}

int snprintf(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int count = zmx::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return count;
}

int sprintf(char* buffer, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int count = zmx::vsprintf(buffer, format, arguments);
  va_end(arguments);
  return count;
}

int cbprintf(FormatCallback callback, void* context, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int count = vcbprintf(callback, context, format, arguments);
  va_end(arguments);
  return count;
}

}  // namespace zmx
