// The class library's exception family. Messages are UTF-8 text shown to the user as they are.
#pragma once

#include <exception>
#include <string>

namespace components {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Silent exception: the default handler ignores it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

class EInvalidOperation : public Exception {
  using Exception::Exception;
};

class EOutOfResources : public Exception {
  using Exception::Exception;
};

// The system refused a window: nothing of the program can work without one.
inline constexpr char kCannotCreateWindow[] = "ウィンドウを作成できません";

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("メモリが不足しています") {}
};

// A stored layout that cannot be read.
class EReadError : public Exception {
  using Exception::Exception;
};

// For steps that must all be made even when one of them fails: each runs through Try, the first
// error of type E is kept, and RaiseFirst raises it once every step has been made.
template <typename E>
class TFirstError {
 public:
  template <typename Step>
  void Try(Step&& step) {
    try {
      step();
    } catch (const E&) {
      if (!first_) first_ = std::current_exception();
    }
  }
  void RaiseFirst() {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};

}  // namespace components
