// The JNIEnv functions the launcher may call. Each one checks the references it is given against
// what this library handed out, records the call, and answers as the configuration says.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "escape.h"
#include "jvm_state.h"
#include "jvm_threads.h"
#include "module_io.h"

namespace lumora::testjvm {
namespace {

constexpr std::string_view kStringClass = "java/lang/String";
// FindClass and CallStaticVoidMethodV recognise the main class only under this exact
// slash-separated name.
constexpr std::string_view kMainClass = "com/veltra/orbique/singleuser/Main";
constexpr std::string_view kThrownClass = "java/lang/IllegalStateException";
constexpr std::u16string_view kThrownText =
    u"java.lang.IllegalStateException: thrown by the test main";

// These objects' addresses are the jmethodIDs handed out, so a method ID is recognised by
// comparing it with &mainMethod or &toStringMethod.
jni::MethodId mainMethod{"main", "([Ljava/lang/String;)V"};
jni::MethodId toStringMethod{"toString", "()Ljava/lang/String;"};

// The functions that may be called while an exception is pending: those JNI allows, and
// FindClass, as the launcher looks both classes up before it looks at either result.
bool allowedWithPendingException(std::string_view function) {
  static constexpr std::string_view kAllowed[] = {
      "ExceptionOccurred", "ExceptionDescribe", "ExceptionClear", "ExceptionCheck",
      "ReleaseStringChars", "DeleteLocalRef", "FindClass"};
  for (std::string_view allowed : kAllowed) {
    if (function == allowed) return true;
  }
  return false;
}

// The environment must be ours and its JVM alive; a call from another thread, or one that JNI
// forbids while an exception is pending, is noted and then served, so that a test sees every
// such call, not only the first.
void enter(jni::JNIEnv* env, const char* function) {
  // A foreign environment or a JVM that is no longer live goes through recordAndDie. A call from
  // another thread, or one made while an exception is pending, is only recorded, and the call then
  // runs normally.
  if (env != environment()) recordAndDie(std::string("bad-reference ") + function);
  if (!jvm().live) recordAndDie(std::string("no-jvm ") + function);
  if (currentThreadId() != jvm().creatorThread) record(std::string("wrong-thread ") + function);
  if (jvm().pendingException && !allowedWithPendingException(function)) {
    record(std::string("pending-exception ") + function);
  }
}

// A reference the heap does not know, or one that names an object of another kind, is recorded as
// "bad-reference" with the name of the calling function.
jni::Object* expect(jni::jobject ref, Kind kind, const char* function) {
  jni::Object* object = jvm().heap.find(ref);
  if (!object || object->kind != kind) recordAndDie(std::string("bad-reference ") + function);
  return object;
}

jni::Object* expectAny(jni::jobject ref, const char* function) {
  jni::Object* object = jvm().heap.find(ref);
  if (!object) recordAndDie(std::string("bad-reference ") + function);
  return object;
}

void expectText(const char* text, const char* function) {
  if (!text) recordAndDie(std::string("bad-reference ") + function);
}

// A null array element is recorded as the word null, so a test can tell it apart from an empty
// string.
std::string escapeOrNull(const std::optional<std::u16string>& text) {
  return text ? escapeUtf16(*text) : "null";
}

// Copies each byte into one UTF-16 unit, which is right only for ASCII input such as class names.
std::u16string widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// What Java's toString() gives for each kind of object we hand out.
std::u16string toStringOf(const jni::Object& object) {
  std::u16string dotted = widen(object.className);
  for (auto& c : dotted) c = c == u'/' ? u'.' : c;
  switch (object.kind) {
    case Kind::kClass:
      return u"class " + dotted;
    case Kind::kArray:
      return dotted + u"@1b6d3586";
    case Kind::kString:
    case Kind::kThrowable:
      break;
  }
  return object.text;
}

jni::jclass JNICALL findClass(jni::JNIEnv* env, const char* name) {
  enter(env, "FindClass");
  expectText(name, "FindClass");
  record("FindClass " + escapeBytes(name));
  const Config& config = jvm().config;
  // Only java/lang/String and the main class exist, and each of them can be hidden by its own
  // config flag.
  bool found = (name == kStringClass && !config.stringClassMissing) ||
               (name == kMainClass && !config.mainClassMissing);
  // This overwrites any exception that is already pending, since FindClass is allowed while one is
  // pending and the launcher looks up both classes before it checks either result.
  if (!found) jvm().pendingException = u"java.lang.NoClassDefFoundError: " + widen(name);
  return found ? jvm().heap.newClass(name) : nullptr;
}

jni::jmethodID JNICALL getStaticMethodID(jni::JNIEnv* env, jni::jclass cls, const char* name,
                                         const char* signature) {
  enter(env, "GetStaticMethodID");
  const jni::Object* c = expect(cls, Kind::kClass, "GetStaticMethodID");
  expectText(name, "GetStaticMethodID");
  expectText(signature, "GetStaticMethodID");
  record("GetStaticMethodID " + escapeBytes(name) + " " + escapeBytes(signature));
  // The method is found only on the main class, under the exact name and signature, and only while
  // mainmethod=missing is unset. In every other case NoSuchMethodError becomes pending.
  bool found = c->className == kMainClass && std::string_view(name) == mainMethod.name &&
               std::string_view(signature) == mainMethod.signature &&
               !jvm().config.mainMethodMissing;
  if (!found) jvm().pendingException = u"java.lang.NoSuchMethodError: " + widen(name);
  return found ? &mainMethod : nullptr;
}

jni::jstring JNICALL newString(jni::JNIEnv* env, const jni::jchar* chars, jni::jsize length) {
  enter(env, "NewString");
  // A length of zero with null chars is accepted; the empty literal then stands in as a source of
  // zero units.
  if (length < 0 || (length > 0 && !chars)) recordAndDie("bad-reference NewString");
  std::u16string text(chars ? chars : u"", static_cast<std::size_t>(length));
  record("NewString " + escapeUtf16(text));
  // With newstring=fail the call is still recorded, but it returns null without setting a pending
  // exception.
  return jvm().config.newStringFails ? nullptr : jvm().heap.newString(std::move(text));
}

jni::jobjectArray JNICALL newObjectArray(jni::JNIEnv* env, jni::jsize length,
                                         jni::jclass elementClass, jni::jobject initial) {
  enter(env, "NewObjectArray");
  const jni::Object* c =
      elementClass ? expect(elementClass, Kind::kClass, "NewObjectArray") : nullptr;
  const jni::Object* init = initial ? expect(initial, Kind::kString, "NewObjectArray") : nullptr;
  // The record shows the requested length, the element class or "null", and whether an initial
  // element was given, all before the request is judged.
  record("NewObjectArray " + std::to_string(length) + " " +
         (c ? escapeBytes(c->className) : "null") + (init ? " init-nonnull" : " init-null"));
  // A negative length, a null class or newarray=fail gives null with no exception pending.
  if (length < 0 || !c || jvm().config.newArrayFails) return nullptr;
  return jvm().heap.newArray(c->className, length, init ? std::optional(init->text) : std::nullopt);
}

void JNICALL setObjectArrayElement(jni::JNIEnv* env, jni::jobjectArray array, jni::jsize index,
                                   jni::jobject value) {
  enter(env, "SetObjectArrayElement");
  jni::Object* a = expect(array, Kind::kArray, "SetObjectArrayElement");
  const jni::Object* v = value ? expect(value, Kind::kString, "SetObjectArrayElement") : nullptr;
  // The array keeps its own copy of the string's text, so deleting the string reference later does
  // not change the array's element.
  std::optional<std::u16string> element = v ? std::optional(v->text) : std::nullopt;
  record("SetObjectArrayElement " + std::to_string(index) + " " + escapeOrNull(element));
  // The index is checked after the call has been recorded, so the report still shows the
  // out-of-range attempt.
  if (index < 0 || static_cast<std::size_t>(index) >= a->elements.size()) {
    recordAndDie("bad-index SetObjectArrayElement " + std::to_string(index));
  }
  a->elements[static_cast<std::size_t>(index)] = std::move(element);
}

// After the trace mark and the argument records, the configured behaviours run in this order:
// start the exit thread, sleep, wait for the file, exit, abort, throw.
void runMain(jni::jobject arguments) {
  if (jvm().config.traceMarks) markInTrace("testjvm: main");
  if (!arguments) {
    record("main null");
  } else {
    const jni::Object* a = expect(arguments, Kind::kArray, "CallStaticVoidMethodV");
    record("main " + std::to_string(a->elements.size()));
    for (std::size_t i = 0; i < a->elements.size(); ++i) {
      record("arg " + std::to_string(i) + " " + escapeOrNull(a->elements[i]));
    }
  }
  const Config& config = jvm().config;
  if (config.exitThreadCode) startExitThread(*config.exitThreadCode, config.exitThreadDelayMs);
  if (config.mainSleepMs > 0) sleepMilliseconds(config.mainSleepMs);
  while (!config.mainWaitFor.empty() && !fileExists(config.mainWaitFor)) sleepMilliseconds(20);
  if (config.mainExitCode) jvmExit(*config.mainExitCode);
  if (config.mainAborts) {
    jvmPrint("A fatal error has been detected by the test JVM%c", '\n');
    jvmAbort(std::nullopt, config.abortHoldsAllocator);
  }
  // A throwing main only leaves the exception pending; the launcher finds it afterwards through
  // ExceptionCheck or ExceptionOccurred.
  if (config.mainThrows) jvm().pendingException = std::u16string(kThrownText);
}

// The va_list form, the one the launcher calls main through; the variadic slot 141 is left
// unexpected, so a launcher that calls it ends the run. The array is the list's one argument.
void JNICALL callStaticVoidMethodV(jni::JNIEnv* env, jni::jclass cls, jni::jmethodID method,
                                   std::va_list args) {
  enter(env, "CallStaticVoidMethodV");
  const jni::Object* c = expect(cls, Kind::kClass, "CallStaticVoidMethodV");
  // The method ID and the class must both be the main ones; any other pair is a bad reference.
  if (method != &mainMethod || c->className != kMainClass) {
    recordAndDie("bad-reference CallStaticVoidMethodV");
  }
  // Exactly one jobject is read from the list, the String[] of arguments; a null argument is
  // recorded as "main null".
  runMain(va_arg(args, jni::jobject));
}

jni::jboolean JNICALL exceptionCheck(jni::JNIEnv* env) {
  enter(env, "ExceptionCheck");
  record("ExceptionCheck");
  return jvm().pendingException ? jni::kTrue : jni::kFalse;
}

jni::jthrowable JNICALL exceptionOccurred(jni::JNIEnv* env) {
  enter(env, "ExceptionOccurred");
  record("ExceptionOccurred");
  const auto& pending = jvm().pendingException;
  // A new local reference each time, as a real JVM gives.
  return pending ? jvm().heap.newThrowable(std::string(kThrownClass), *pending) : nullptr;
}

// Like a real JVM: prints the exception to standard error and clears it.
void JNICALL exceptionDescribe(jni::JNIEnv* env) {
  enter(env, "ExceptionDescribe");
  record("ExceptionDescribe");
  auto& pending = jvm().pendingException;
  // With nothing pending, nothing is printed, but the call has already been recorded.
  if (!pending) return;
  std::fprintf(stderr, "Exception in thread \"main\" %s\n", escapeUtf16(*pending).c_str());
  std::fflush(stderr);
  pending.reset();
}

void JNICALL exceptionClear(jni::JNIEnv* env) {
  enter(env, "ExceptionClear");
  record("ExceptionClear");
  jvm().pendingException.reset();
}

void JNICALL deleteLocalRef(jni::JNIEnv* env, jni::jobject ref) {
  enter(env, "DeleteLocalRef");
  if (!ref) {
    record("DeleteLocalRef null");  // allowed by JNI, and does nothing
    return;
  }
  // Once removed, the object is unknown to the heap, so any later use of the same reference is
  // recorded as bad-reference.
  jni::Object* object = expectAny(ref, "DeleteLocalRef");
  record(std::string("DeleteLocalRef ") + kindName(object->kind));
  jvm().heap.remove(object);
}

jni::jclass JNICALL getObjectClass(jni::JNIEnv* env, jni::jobject ref) {
  enter(env, "GetObjectClass");
  const jni::Object* object = expectAny(ref, "GetObjectClass");
  record(std::string("GetObjectClass ") + kindName(object->kind));
  // Each call returns a new class reference. For a class the result is java/lang/Class; for any
  // other object it is a class with that object's own name, so a throwable gives its exception
  // class.
  return jvm().heap.newClass(object->kind == Kind::kClass ? "java/lang/Class" : object->className);
}

jni::jmethodID JNICALL getMethodID(jni::JNIEnv* env, jni::jclass cls, const char* name,
                                   const char* signature) {
  enter(env, "GetMethodID");
  expect(cls, Kind::kClass, "GetMethodID");
  expectText(name, "GetMethodID");
  expectText(signature, "GetMethodID");
  record("GetMethodID " + escapeBytes(name) + " " + escapeBytes(signature));
  // Every class has toString(); the test JVM knows no other instance method.
  bool found = std::string_view(name) == toStringMethod.name &&
               std::string_view(signature) == toStringMethod.signature;
  // An unknown method returns null without setting a pending exception, unlike GetStaticMethodID.
  return found ? &toStringMethod : nullptr;
}

jni::jobject callObjectMethod(jni::JNIEnv* env, jni::jobject ref, jni::jmethodID method, ...) {
  enter(env, "CallObjectMethod");
  const jni::Object* object = expectAny(ref, "CallObjectMethod");
  if (method != &toStringMethod) recordAndDie("bad-reference CallObjectMethod");
  record("toString");
  // Each call makes a new string reference, which the caller has to delete like any other.
  return jvm().heap.newString(toStringOf(*object));
}

jni::jsize JNICALL getStringLength(jni::JNIEnv* env, jni::jstring string) {
  enter(env, "GetStringLength");
  const jni::Object* s = expect(string, Kind::kString, "GetStringLength");
  record("GetStringLength");
  // The length is counted in UTF-16 units, not in bytes.
  return static_cast<jni::jsize>(s->text.size());
}

const jni::jchar* JNICALL getStringChars(jni::JNIEnv* env, jni::jstring string,
                                         jni::jboolean* isCopy) {
  enter(env, "GetStringChars");
  const jni::Object* s = expect(string, Kind::kString, "GetStringChars");
  record("GetStringChars");
  // isCopy is always reported as true. ReleaseStringChars has to pass back the same pointer that
  // pin returned for the same string, or it is recorded as a bad reference.
  if (isCopy) *isCopy = jni::kTrue;
  return jvm().heap.pin(s);
}

void JNICALL releaseStringChars(jni::JNIEnv* env, jni::jstring string, const jni::jchar* chars) {
  enter(env, "ReleaseStringChars");
  const jni::Object* s = expect(string, Kind::kString, "ReleaseStringChars");
  record("ReleaseStringChars");
  if (!jvm().heap.unpin(s, chars)) recordAndDie("bad-reference ReleaseStringChars");
}

// The explicit type makes the compiler check each function against the declared slot signature.
template <typename Fn>
void put(jni::NativeInterface& table, jni::EnvSlot slot, Fn function) {
  table.slots[slot] = reinterpret_cast<void*>(function);
}

jni::NativeInterface makeEnvTable() {
  // The table starts with every slot set to unexpected, and only the slots below are replaced.
  // Calling any slot that is not listed therefore ends the run.
  jni::NativeInterface t = unexpectedEnvTable();
  put<jni::FindClassFn>(t, jni::kFindClass, &findClass);
  put<jni::ExceptionOccurredFn>(t, jni::kExceptionOccurred, &exceptionOccurred);
  put<jni::ExceptionDescribeFn>(t, jni::kExceptionDescribe, &exceptionDescribe);
  put<jni::ExceptionClearFn>(t, jni::kExceptionClear, &exceptionClear);
  put<jni::DeleteLocalRefFn>(t, jni::kDeleteLocalRef, &deleteLocalRef);
  put<jni::GetObjectClassFn>(t, jni::kGetObjectClass, &getObjectClass);
  put<jni::GetMethodIDFn>(t, jni::kGetMethodID, &getMethodID);
  put<jni::CallObjectMethodFn>(t, jni::kCallObjectMethod, &callObjectMethod);
  put<jni::GetStaticMethodIDFn>(t, jni::kGetStaticMethodID, &getStaticMethodID);
  put<jni::CallStaticVoidMethodVFn>(t, jni::kCallStaticVoidMethodV, &callStaticVoidMethodV);
  put<jni::NewStringFn>(t, jni::kNewString, &newString);
  put<jni::GetStringLengthFn>(t, jni::kGetStringLength, &getStringLength);
  put<jni::GetStringCharsFn>(t, jni::kGetStringChars, &getStringChars);
  put<jni::ReleaseStringCharsFn>(t, jni::kReleaseStringChars, &releaseStringChars);
  put<jni::NewObjectArrayFn>(t, jni::kNewObjectArray, &newObjectArray);
  put<jni::SetObjectArrayElementFn>(t, jni::kSetObjectArrayElement, &setObjectArrayElement);
  put<jni::ExceptionCheckFn>(t, jni::kExceptionCheck, &exceptionCheck);
  return t;
}

// The JNIEnv value is a pointer to this table; environment() returns its address, and enter
// compares each incoming env with that address.
const jni::NativeInterface envTable = makeEnvTable();
jni::JNIEnv envValue = &envTable;

}  // namespace

jni::JNIEnv* environment() { return &envValue; }

}  // namespace lumora::testjvm
