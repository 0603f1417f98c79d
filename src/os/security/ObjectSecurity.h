// Security for the named objects a host opens (Windows only): the
// low-integrity label, so that a browser process running at low integrity can
// open and write them, and for an owner's object also an access list that
// admits only the current user and the user logged on to the session (the
// same one, but for a process elevated with another administrator's
// password).
#pragma once

class ObjectSecurity {
public:
  enum class Kind {
    LowIntegrityLabel,     // default access list, low mandatory label (no-write-up)
    MediumIntegrityLabel,  // default access list, medium label with no-read-up and no-write-up:
                           // nothing at low integrity opens the object at all
    OwnerOnly,             // the current user and the session's user alone, plus the low label
  };

  // Builds the descriptor; before Vista the label is left out (the system
  // does not know it), and LowIntegrityLabel gives default security.
  explicit ObjectSecurity(Kind kind);
  ~ObjectSecurity();
  ObjectSecurity(const ObjectSecurity&) = delete;
  ObjectSecurity& operator=(const ObjectSecurity&) = delete;

  // SECURITY_ATTRIBUTES* (not inheritable) for a Create function, or null
  // for default security when building the descriptor failed.
  void* Attributes() const;
  // Whether the descriptor was built as asked.
  bool IsBuilt() const { return m_descriptor != nullptr; }
  // The system knows labels but the descriptor could not be built: an
  // object made without it would be weaker than asked.
  bool Failed() const { return m_failed; }

private:
  void* m_descriptor = nullptr;  // from LocalAlloc
  void* m_attributes = nullptr;  // SECURITY_ATTRIBUTES
  bool m_failed = false;
};
