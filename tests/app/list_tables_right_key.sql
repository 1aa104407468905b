PRAGMA key = 'mendolux';
SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('Outbox', 'OutboxEnvelope', 'HouseUpi', 'ReminderRun', 'ScheduleWritten', 'BirthdayWished', 'OwnerReportRun', 'AccountSettings', 'AccountRun', 'LateFeeOf', 'FeeWaiver', 'ChargeNote', 'OutboxInstalment') ORDER BY name;
