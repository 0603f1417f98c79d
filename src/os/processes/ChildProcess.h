// Runs another program as a child process: arguments, environment, output
// capture, a wait with a time limit and its exit status.
//
// Windows has no signals: Terminate and Kill both end the child (or, with
// its own group, every process of its job object) with TerminateProcess and
// exit code kTerminatedExitCode. Exited() is then true, TermSignal() 0, and
// ExitStatus() the whole exit code as a signed number (exit(-1) reads -1,
// StatusText "-1"). The command line is quoted so that the child's C runtime
// splits it back into exactly `args`.
#pragma once
#include <map>
#include <string>
#include <vector>

class ChildProcess {
public:
  // Where the child's stdout or stderr goes.
  enum class Output {
    Inherit,   // the parent's own stream
    Capture,   // a pipe read by Wait()/IsRunning() into StdOut()/StdErr()
    Discard,   // /dev/null
    ToStderr,  // the parent's stderr (for stdout: keeps the parent's stdout clean)
  };

  // The exit code Terminate and Kill give a child on Windows.
  static constexpr int kTerminatedExitCode = 1;

  ChildProcess() = default;
  // A child still running is killed (its process group too, when it has its
  // own) and reaped, so no process outlives its owner by accident; unless
  // SetLeaveRunning was asked for.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Environment changes applied on top of the parent's environment.
  void SetEnv(const std::string& name, const std::string& value);
  void UnsetEnv(const std::string& name);
  void SetOutput(Output out, Output err) {
    m_outMode = out;
    m_errMode = err;
  }
  // The child leads a new process group; Terminate/Kill then signal the
  // whole group (the child and whatever it started). Windows: a new process
  // group and a job object holding the child and its descendants.
  void SetOwnProcessGroup(bool own) { m_ownGroup = own; }
  // The child gets only stdin, stdout and stderr of the parent's open files
  // (a long-lived child must not keep the parent's sockets or locks).
  // Windows children always inherit only those three.
  void SetCloseOtherFiles(bool close) { m_closeOthers = close; }
  // The destructor leaves a running child alone (a service that outlives
  // the program that started it).
  void SetLeaveRunning(bool leave) { m_leaveRunning = leave; }

  // Starts `program` (looked up in PATH when it holds no slash; on Windows
  // the system's search for a program name, ".exe" added) with `args` after
  // argv[0]. False with ErrorText() when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& args);

  int Pid() const { return m_pid; }
  bool Started() const { return m_pid > 0; }
  // Reaps the child when it has ended; collects pending output.
  bool IsRunning();
  // Waits until the child ends; timeoutMs < 0 waits without limit.
  // True when it has ended (also when it had ended before).
  bool Wait(int timeoutMs);

  bool Ended() const { return m_ended; }
  // After the end: true when the child called exit (ExitStatus 0..255),
  // false when a signal ended it (TermSignal).
  bool Exited() const { return m_exited; }
  int ExitStatus() const { return m_exitStatus; }
  int TermSignal() const { return m_termSignal; }
  // "0" ... "255", or "signal N"; "running" before the end.
  std::string StatusText() const;

  // SIGTERM / SIGKILL to the child (or its group); false when not running.
  bool Terminate();
  bool Kill();

  const std::string& StdOut() const { return m_out; }
  const std::string& StdErr() const { return m_err; }
  const std::string& ErrorText() const { return m_error; }

  // Runs a program to its end (time limit in ms, then killed) with output
  // captured; returns the finished child for inspection.
  static bool Run(ChildProcess& child, const std::string& program,
                  const std::vector<std::string>& args, int timeoutMs);

private:
  bool SendSignal(int sig);
  void Drain(int timeoutMs);
  void CloseStreams();
  bool Reap(bool block);

  std::map<std::string, std::string> m_setEnv;
  std::vector<std::string> m_unsetEnv;
  Output m_outMode = Output::Inherit;
  Output m_errMode = Output::Inherit;
  bool m_ownGroup = false;
  bool m_closeOthers = false;
  bool m_leaveRunning = false;

  int m_pid = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  // Windows: the process, its job (own group only) and the capture pipes'
  // read ends, as HANDLEs.
  void* m_process = nullptr;
  void* m_job = nullptr;
  void* m_outPipe = nullptr;
  void* m_errPipe = nullptr;
  bool m_ended = false;
  bool m_exited = false;
  int m_exitStatus = -1;
  int m_termSignal = 0;
  std::string m_out;
  std::string m_err;
  std::string m_error;
};
