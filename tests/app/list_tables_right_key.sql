PRAGMA key = 'mendolux';
SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('Outbox', 'OutboxEnvelope', 'HouseUpi', 'ReminderRun', 'ScheduleWritten', 'BirthdayWished', 'OwnerReportRun', 'OutboxInstalment') ORDER BY name;
